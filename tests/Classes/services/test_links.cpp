// Whether a link points into the current forum, the sub-forum id a forum
// address names, lookups in the cached forum tree and the sort functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/DateFormat.h"
#include "core/Files.h"
#include "core/Settings.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "support/TestSupport.h"
#include "test_local_store.h"

using core::Value;

namespace {

// ---- the domain test ------------------------------------------------------------------

TEST(ForumLinkDomain, HostMatchesExactlyOrAsADotSuffix) {
    struct Case {
        const char* forum;
        const char* link;
        bool inside;
    };
    // The host alone decides: scheme http or https, port, letter case and a closing dot make no
    // difference. A forum name in the path, the query, the fragment or the user part before "@"
    // does not count as the host.
    const Case cases[] = {
        // The forum's own host, in every spelling.
        {"http://example.com/", "http://example.com/viewtopic.php?t=1", true},
        {"http://example.com/", "https://EXAMPLE.COM/x", true},
        {"http://example.com/", "http://example.com./", true},
        {"http://example.com/", "http://example.com:8080/forum/", true},
        {"http://example.com:8080/", "http://example.com/", true},
        {"http://example.com/", "http://www.example.com/", true},
        {"http://example.com/", "http://forums.example.com/", true},
        {"http://example.com/", "http://forum.example.com/", true},
        {"http://example.com/", "http://m.example.com/t/1", true},
        {"http://www.Forum.Example.com/board/", "http://example.com/", true},
        {"http://forums.example.com/", "http://www.example.com/", true},
        {"http://forums.example.com/", "http://sub.forums.example.com/", true},
        // Hosts that merely contain the forum's name, and other tricks.
        {"http://example.com/", "http://example.com.evil.net/", false},
        {"http://example.com/", "http://evilexample.com/", false},
        {"http://example.com/", "http://notexample.com/", false},
        {"http://example.com/", "http://exampleXcom/", false},
        {"http://example.com/", "http://evil.net/?u=example.com", false},
        {"http://example.com/", "http://evil.net/example.com/", false},
        {"http://example.com/", "http://evil.net/#example.com", false},
        {"http://example.com/", "http://example.com@evil.net/", false},
        {"http://example.com/", "http://www.example.com.evil.net/", false},
        {"http://m.example.com/", "http://example.com/", false},
        // A prefix is never stripped down to a bare top-level name.
        {"http://forum.com/", "http://evil.com/", false},
        {"http://www.forum.com/", "http://forum.com/x", true},
        {"http://forum.com/", "http://www.forum.com/", true},
        // Addresses without a host, or not web addresses.
        {"http://example.com/", "/viewforum.php?f=2", false},
        {"http://example.com/", "viewforum.php?f=2", false},
        {"http://example.com/", "", false},
        {"http://example.com/", "mailto:admin@example.com", false},
        {"http://example.com/", "javascript://example.com/%0aalert(1)", false},
        {"http://example.com/", "ftp://example.com/file", false},
        {"", "http://example.com/", false},
        // Addresses by number match only exactly.
        {"http://127.0.0.1:8080/", "http://127.0.0.1/x", true},
        {"http://127.0.0.1/", "http://10.127.0.0.1/", false},
        {"http://0.0.1/", "http://127.0.0.1/", false},
    };
    for (const Case& c : cases) {
        // All cases fail at the same line of code, so the trace is what names the pair of
        // addresses in a failure.
        SCOPED_TRACE(std::string(c.forum) + " <- " + c.link);
        // The function takes the link first and the forum second, the reverse of the order in the
        // table.
        EXPECT_EQ(ZBDataManager::isURLInForumDomain(c.link, c.forum), c.inside);
    }
}

// A forum's host is never cut down to a name that everybody can register under:
// its session cookie may only go where the forum's owner rules.
TEST(ForumLinkDomain, PublicSuffixesAreNeverTheForumsDomain) {
    // Dropping a prefix is allowed only if more than a public suffix remains. From forum.co.uk it
    // would leave co.uk, and every site below co.uk would then count as part of the forum, so the
    // host stays whole. From forums.example.com.au it leaves example.com.au, which is a site of
    // its own, so there the prefix goes.
    struct Case {
        const char* forum;
        const char* link;
        bool inside;
    };
    const Case cases[] = {
        // "forum." is not dropped when only the public suffix would remain.
        {"http://forum.co.uk/", "http://evil.co.uk/", false},
        {"http://forum.co.uk/", "http://co.uk/", false},
        {"http://forum.co.uk/", "http://forum.co.uk/viewtopic.php", true},
        {"http://forum.co.uk/", "http://www.forum.co.uk/", true},
        {"http://forum.co.uk/", "http://m.forum.co.uk/", true},
        {"http://www.forum.co.uk/", "http://forum.co.uk/", true},
        {"http://www.forum.co.uk/", "http://other.co.uk/", false},
        {"http://forums.co.uk/", "http://evil.co.uk/", false},
        // Below the registrable domain the prefixes go as before.
        {"http://forums.example.com.au/", "http://example.com.au/", true},
        {"http://forums.example.com.au/", "http://www.example.com.au/x", true},
        {"http://forums.example.com.au/", "http://shop.example.com.au/", true},
        {"http://forums.example.com.au/", "http://other.com.au/", false},
        {"http://forums.example.com.au/", "http://com.au/", false},
        {"http://forum.www.example.com/", "http://example.com/", false},
        // blogspot.com is a suffix of its own: each name below it is a site.
        {"http://www.blogspot.com/", "http://foo.blogspot.com/", false},
        {"http://www.blogspot.com/", "http://www.blogspot.com/x", true},
        {"http://foo.blogspot.com/", "http://foo.blogspot.com/p", true},
        {"http://foo.blogspot.com/", "http://www.foo.blogspot.com/", true},
        {"http://foo.blogspot.com/", "http://bar.blogspot.com/", false},
        {"http://foo.blogspot.com/", "http://blogspot.com/", false},
        {"http://forum.blogspot.com/", "http://evil.blogspot.com/", false},
        // A forum that sits on a public suffix itself matches only itself.
        {"http://co.uk/", "http://evil.co.uk/", false},
        {"http://co.uk/", "http://co.uk/x", true},
        // Plain names, in any letter case.
        {"http://example.com/", "http://www.example.com/", true},
        {"http://example.com/", "http://com/", false},
        {"http://FORUM.CO.UK/", "http://Evil.Co.Uk/", false},
        {"http://FORUM.CO.UK/", "http://WWW.forum.co.uk/", true},
        {"http://Forums.Example.COM.AU/", "http://EXAMPLE.com.au/", true},
        // Addresses by number match only exactly, v4 and v6.
        {"http://192.0.2.7/", "http://192.0.2.7:8080/x", true},
        {"http://192.0.2.7/", "http://www.192.0.2.7/", false},
        {"http://192.0.2.7/", "http://2.7/", false},
        {"http://[2001:db8::1]/", "http://[2001:DB8::1]/x", true},
        {"http://[2001:db8::1]/", "http://[2001:db8::2]/", false},
        {"http://[::1]:8080/", "http://[::1]/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.forum) + " <- " + c.link);
        EXPECT_EQ(ZBDataManager::isURLInForumDomain(c.link, c.forum), c.inside);
    }
}

// ---- sub-forum ids ---------------------------------------------------------------------

TEST(ForumLinkSubForumId, PatternsInOrder) {
    // The forum's address ends in a folder, so the cases also cover what is left of a link once
    // that whole address has been taken off its front.
    const std::string F = "http://example.com/board/";
    struct Case {
        std::string link;
        int64_t id;
    };
    // An id of 0 stands for "none found". The digits end at the first other character, so
    // "board=5.0" gives 5 and "37-news" gives 37. In "forum-0/forum/31-x/" the first match is 0
    // and is passed over, and a later pattern finds 31. The other-site links all hold a piece that
    // would match, such as f=12, but a web address remaining after F is removed rules them out,
    // even in the middle of a text.
    const Case cases[] = {
        {F + "viewforum.php?f=12&start=25", 12},
        {F + "viewforum.php?fid=44", 44},
        {F + "index.php?board=5.0", 5},
        {F + "index.php?a=1;board=9", 9},
        {F + "forumdisplay.php?37-news", 37},
        {F + "forumdisplay.php/38", 38},
        {F + "forum-12.html", 12},
        {F + "f15/", 15},
        {F + "index.php?/forum/123-general-chat/", 123},
        {F + "forum.php?id=8", 8},
        {F + "forum/77", 77},
        {"/forums/general.12/", 12},
        {"viewforum.php?f=9", 9},
        // f=0 is no id: the later patterns are tried.
        {F + "viewforum.php?f=0&x=1", 0},
        {F + "forum-0/forum/31-x/", 31},
        // Removing F also removes the "/" that pattern 5 needs.
        {F + "forums/news.37/", 0},
        {F + "index.php", 0},
        {F, 0},
        {"", 0},
        // Another site.
        {"http://other.site/viewforum.php?f=12", 0},
        {"HTTPS://other.site/f12", 0},
        {"see http://other.site/forum-3", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(ZBDataManager::subForumIdInURL(c.link, F), c.id);
    }
}

TEST(ForumLinkSubForumId, LongHostileAddressEndsQuickly) {
    const std::string F = "http://example.com/";
    std::string link = F + "x/forum/1-";
    // A pattern that tries every way of splitting the long run of dashes would take very long
    // here, as the control byte at the end spoils a neat match of the tail. The id in front of the
    // dashes is still found.
    link.append(20000, '-');
    link += "\x01";
    EXPECT_EQ(ZBDataManager::subForumIdInURL(link, F), 1);
    // Here no digit follows any of the dots, so each of the 20000 places is a possible start that
    // leads nowhere, and the answer is 0.
    std::string dots = F + "?forums/" + std::string(20000, '.');
    EXPECT_EQ(ZBDataManager::subForumIdInURL(dots, F), 0);
}

// ---- the forum tree ------------------------------------------------------------------------

Value node(const char* id, const char* name, std::vector<Value> child = {}) {
    // Ids are kept as text. A node without children gets no "child" entry at all, so the walk
    // meets leaves where the key is missing, not just empty lists.
    Value n{{"forum_id", id}, {"forum_name", name}};
    if (!child.empty()) n.set("child", Value(std::move(child)));
    return n;
}

TEST(ForumTreeWalk, DepthFirstNodeBeforeChildrenBeforeSiblings) {
    const Value tree(std::vector<Value>{
        node("1", "first"),
        node("3", "parent", {node("5", "five"), node("7", "inner seven", {node("3", "inner three")})}),
        node("7", "later sibling seven"),
        node("0012", "twelve"),
    });
    // The walk visits 1, 3, 5 and then the inner 7, so it stops there before it reaches the later
    // sibling with the same id. For id 3 the parent wins over its own descendant, since a node is
    // looked at before its children.
    EXPECT_EQ(ZBDataManager::getForumInfoDictForumID(tree, 7)["forum_name"], Value("inner seven"));
    EXPECT_EQ(ZBDataManager::getForumInfoDictForumID(tree, 3)["forum_name"], Value("parent"));
    // The id is compared as a number, so the text "0012" is found as 12.
    EXPECT_EQ(ZBDataManager::getForumInfoDictForumID(tree, 12)["forum_name"], Value("twelve"));
    EXPECT_TRUE(ZBDataManager::getForumInfoDictForumID(tree, 99).isNull());
    EXPECT_TRUE(ZBDataManager::getForumInfoDictForumID(Value(), 1).isNull());
    // A tree must be a list of nodes. A single node that is not in a list gives null even though
    // its id fits.
    EXPECT_TRUE(ZBDataManager::getForumInfoDictForumID(Value{{"forum_id", "1"}}, 1).isNull());
}

TEST(ForumTreeWalk, FindsANodeAsDeepAsAnAnswerCanNest) {
    // Answers nest at most 256 values deep; the walk keeps its own stack.
    Value deepest = node("424242", "bottom");
    // Each turn wraps the tree so far in one more parent, which puts the bottom node 300 levels
    // down, beyond the 256 that an answer can have. A leaf stands before it in the top list, so
    // the walk must also move on from a finished sibling.
    for (int i = 0; i < 300; ++i) deepest = node("1000", "level", {deepest});
    Value tree(std::vector<Value>{node("1", "top"), deepest});
    EXPECT_EQ(ZBDataManager::getForumInfoDictForumID(tree, 424242)["forum_name"], Value("bottom"));
}

// Gives a data manager with settings and a cache on a temporary folder. Nothing here sets up a
// forum server: the tests fill the cache themselves and read from it.
class ForumTreeCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ShellState::resetForTesting();
        openLocalStore(tmp, settings, cache);
        // The helper reports trouble through fatal failures, which do not end this function.
        // Without the check the pointers below could be taken from stores that were never opened.
        if (HasFatalFailure()) return;
        ZBDataManager::Options o;
        // The manager gets plain pointers and does not own the stores, so both must outlive it.
        o.context.settings = settings.get();
        o.context.cache = cache.get();
        dm = std::make_unique<ZBDataManager>(o);
    }
    void TearDown() override {
        // The manager goes first because it points into the cache and the settings, and the cache
        // goes before the settings. The root of the paths is shared by the whole process, so it is
        // set back last, once nothing is left that uses the folder.
        dm.reset();
        ShellState::resetForTesting();
        cache.reset();
        settings.reset();
        core::Paths::setRoot("");
    }
    // Declared first and so destroyed last: the folder is still there when the members below it
    // are destroyed.
    testsupport::TempDir tmp;
    std::unique_ptr<core::Settings> settings;
    std::unique_ptr<ZBCacheManager> cache;
    std::unique_ptr<ZBDataManager> dm;
};

TEST_F(ForumTreeCacheTest, SubforumInfoComesFromTheGivenForumsCachedTree) {
    const std::string a = "http://a.example.com/";
    const std::string b = "http://b.example.com/";
    // Before a tree is stored the answer is null, which looks the same to a caller as an id that
    // the tree does not hold.
    EXPECT_TRUE(dm->getSubforumInfoWithForumID(a, 2).isNull());  // no tree yet

    const Value tree(std::vector<Value>{node("1", "General", {node("2", "News")})});
    ASSERT_TRUE(
        cache->SaveForumArrayLongTermForumURLKeyForumID(tree, cache->boundForum(a), kZBForumTreeCacheKey, Value("-1")));
    // Node 2 lies below node 1, so finding it shows that the cached tree is walked in depth and
    // not just along its top level.
    EXPECT_EQ(dm->getSubforumInfoWithForumID(a, 2)["forum_name"], Value("News"));
    EXPECT_TRUE(dm->getSubforumInfoWithForumID(a, 3).isNull());

    // Another forum has a tree of its own, whichever forum is current.
    ShellState::setCurrentForum(a, "A", 1);
    // Forum a is current and its tree has a node 2, yet asking for forum b gives null. The lookup
    // never falls back to the current forum, not even for the empty address in the next line.
    EXPECT_TRUE(dm->getSubforumInfoWithForumID(b, 2).isNull());
    EXPECT_TRUE(dm->getSubforumInfoWithForumID("", 2).isNull());
    EXPECT_TRUE(ZBDataManager::isURLInForumDomain("http://www.b.example.com/x", b));
    EXPECT_FALSE(ZBDataManager::isURLInForumDomain("http://a.example.com/x", b));
    EXPECT_EQ(ZBDataManager::subForumIdInURL(b + "viewforum.php?f=6", b), 6);
    // The link belongs to forum a, so it names no sub-forum of b even though "f=6" would match.
    // The id counts only together with the right forum.
    EXPECT_EQ(ZBDataManager::subForumIdInURL(a + "viewforum.php?f=6", b), 0);
}

// ---- sort functions ----------------------------------------------------------------------

Value post(const char* id, Value time) { return Value{{"id", id}, {"post_time", std::move(time)}}; }

// Turns a three-way comparison into the "comes before" test that the sort needs: only a negative
// result counts. The sort is stable, so entries that compare as equal keep their input order and
// the expected lists are well defined.
std::vector<std::string> order(std::vector<Value> list, int (*cmp)(const Value&, const Value&), const char* key) {
    std::stable_sort(list.begin(), list.end(), [cmp](const Value& a, const Value& b) { return cmp(a, b) < 0; });
    std::vector<std::string> out;
    // Names may be stored as data or as text, and each kind has its own way of being read. A
    // missing value comes out as an empty string.
    for (const Value& v : list) out.push_back(v[key].isData() ? v[key].bytes() : v[key].str());
    return out;
}

TEST(ForumListSort, PostTimeNewestFirst) {
    core::date::Components c;
    c.year = 2013;
    c.month = 3;
    c.day = 5;
    c.hour = 9;
    c.minute = 4;
    c.second = 7;
    // The moment is built from local time because the texts carry no time zone and are read as
    // local too. That keeps the test independent of the zone of the machine it runs on.
    const double t = core::date::fromLocalComponents(c);
    const std::vector<Value> posts{
        post("old date", Value::date(t - 86400)),
        post("text in between", Value("20130305T08:00:00")),
        post("no time", Value()),
        post("newest text", Value("20130306T00:00:00")),
        post("date", Value::date(t)),
    };
    // Dates and texts are ranked on one time line: 6 March 00:00 as text, 5 March 09:04:07 as
    // date, 5 March 08:00 as text, then the date one day earlier. The input is in another order,
    // and the post without a time goes to the end.
    EXPECT_EQ(order(posts, ZBComparePostTimeDescending, "id"),
              (std::vector<std::string>{"newest text", "date", "text in between", "old date", "no time"}));

    // The same moment as a date and as a text ranks the same.
    EXPECT_EQ(ZBComparePostTimeDescending(post("a", Value::date(t)), post("b", Value("20130305T09:04:07"))), 0);
    EXPECT_EQ(ZBComparePostTimeDescending(post("a", Value::date(t)), post("b", Value::date(t))), 0);
    // A negative result puts the first post ahead, so the later time must give the negative one.
    // The next line swaps the two, since a sort relies on both directions agreeing.
    EXPECT_LT(ZBComparePostTimeDescending(post("a", Value::date(t + 1)), post("b", Value::date(t))), 0);
    EXPECT_GT(ZBComparePostTimeDescending(post("a", Value::date(t)), post("b", Value::date(t + 1))), 0);
    // Texts that are no dates still order among themselves, newest-looking first.
    EXPECT_LT(ZBComparePostTimeDescending(post("a", Value("yesterday b")), post("b", Value("yesterday a"))), 0);
}

TEST(ForumListSort, ForumNamesIgnoreLetterCase) {
    auto named = [](Value name) { return Value{{"forum_name", std::move(name)}}; };
    // By plain byte values "Banana" would come before "apple", as "B" is 66 and "a" is 97, so this
    // order needs the case to be folded. A name that begins with a letter outside ASCII follows
    // the plain ones, and the entry without a name comes last.
    EXPECT_EQ(order({named(Value::data("cherry")), named(Value::data("Banana")), named(Value::data("apple")),
                     named(Value()), named(Value::data("\xc3\x89t\xc3\xa9"))},
                    ZBCompareForumNameData, "forum_name"),
              (std::vector<std::string>{"apple", "Banana", "cherry", "\xc3\x89t\xc3\xa9", ""}));
    // The same order is expected from the sibling function, which compares names stored as text
    // and not as data.
    EXPECT_EQ(order({named("cherry"), named("Banana"), named("apple")}, ZBCompareForumName, "forum_name"),
              (std::vector<std::string>{"apple", "Banana", "cherry"}));
    // Names that differ only in case compare as equal, not as nearly equal, so a stable sort
    // leaves such forums in the order in which they came.
    EXPECT_EQ(ZBCompareForumName(named("News"), named("nEWS")), 0);
    EXPECT_EQ(ZBCompareForumNameData(named(Value::data("News")), named(Value::data("NEWS"))), 0);
    // Lower case "a" against upper case "B", and the reverse in the next line, are the pairs for
    // which a comparison that minds the case would give the opposite sign.
    EXPECT_LT(ZBCompareForumName(named("a"), named("B")), 0);
    EXPECT_GT(ZBCompareForumNameData(named(Value::data("b")), named(Value::data("A"))), 0);
}

}  // namespace
