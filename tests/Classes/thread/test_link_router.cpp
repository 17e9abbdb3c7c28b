// The in-forum link router and the web addresses of topics and posts: real
// addresses of each forum system, the gate, sub-forums, members, attachments,
// and the round trip route(build(x)) == x for every system both cover.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "thread/LinkRouter.h"

using core::Value;
using forumweb::ForumSystem;
using forumweb::ForumSystemFlags;
using namespace threadpage;
using LinkKind = UINavigationControllerZubrik::LinkKind;

namespace {

// The trailing slash matters: the tables append their relative paths straight to this string, and
// the expected built addresses are formed by the same plain concatenation.
const std::string kForum = "https://forum.example.com/community/";

// Builds the whole context a route depends on, so a test changes just the field it is about. The
// tree holds two nodes with id 12: "Twelve" under 1 and 8, and "Twelve again" at the top level,
// which tells a depth-first search from a breadth-first one. It also holds forums 1, 5 and 2024,
// numbers that turn up inside forum names and titles; a router picking the wrong number would
// still find a node, and the mistake then shows in the forum id.
RouteContext contextFor(ForumSystem system, bool gotoPost = true, bool vb3 = false) {
    RouteContext ctx;
    ctx.forumURL = kForum;
    ctx.flags = ForumSystemFlags::of(system, vb3);
    // When false, a link that resolves to a post is reported as Outside with the reason
    // PostsNotOpened; topic links are not affected.
    ctx.gotoPost = gotoPost;
    // Member profile links are matched against this host and not against the forum's address, so
    // they are recognised although they lie outside kForum.
    ctx.makerWebHost = "www.zubrik.com";
    // A tree whose forum 12 sits two levels down, after a forum 5.
    ctx.forumTree = Value(std::vector<Value>{
        Value{{"forum_id", "1"}, {"forum_name", "Top"}, {"child", std::vector<Value>{
            Value{{"forum_id", "5"}, {"forum_name", "Five"}},
            Value{{"forum_id", "8"}, {"forum_name", "Eight"}, {"child", std::vector<Value>{
                Value{{"forum_id", "12"}, {"forum_name", "Twelve"}}}}}}}},
        Value{{"forum_id", "12"}, {"forum_name", "Twelve again"}},
        Value{{"forum_id", "2024"}, {"forum_name", "Year"}}});
    return ctx;
}

// An aggregate filled in the order target, topic, post, forum. Ids left out stay 0, which stands
// for "the address names none": {T::Post, 0, 456} is post 456 whose topic the link does not tell.
struct Expect {
    LinkTarget target;
    int64_t topic = 0;
    int64_t post = 0;
    int64_t forum = 0;
};

// Gives the enums as their integer values, since a failed comparison would otherwise not show
// which target and reason the router chose. The ids are printed whatever the target is.
std::string describe(const Route& r) {
    return "target " + std::to_string(int(r.target)) + " reason " + std::to_string(int(r.reason)) + " topic " +
           std::to_string(r.topicID) + " post " + std::to_string(r.postID) + " forum " + std::to_string(r.forumID) +
           " attachment " + std::to_string(r.attachmentID);
}

// Compares just the ids that mean something for the expected target. For Outside nothing but the
// target is checked, so a test that cares about the reason has to compare it itself.
void expectRoute(const Route& r, const Expect& e, const std::string& what) {
    EXPECT_EQ(r.target, e.target) << what << ": " << describe(r);
    // Both ids are compared for either target. A topic expectation therefore also demands post 0,
    // and a post expectation with topic 0 demands that the router did not make up a topic.
    if (e.target == LinkTarget::Topic || e.target == LinkTarget::Post) {
        EXPECT_EQ(r.topicID, e.topic) << what;
        EXPECT_EQ(r.postID, e.post) << what;
    }
    if (e.target == LinkTarget::Forum) {
        EXPECT_EQ(r.forumID, e.forum) << what;
    }
}

// ---- real addresses of each system -----------------------------------------------------------

TEST(LinkRouter, AddressesOfEachForumSystem) {
    struct Case {
        ForumSystem system;
        const char* path;  // after the forum's address
        // Compared through expectRoute, so a forum entry must give its id in the fourth place:
        // {T::Forum, 0, 0, 12}.
        Expect expected;
    };
    using T = LinkTarget;
    // The same shape can mean different things per system, so each row is routed with its own
    // system's flags. A vBulletin link with both a thread and p=456 opens topic 123 and drops the
    // post, while phpBB's t=77#p900 opens post 900 in topic 77. Numbers in titles must not win:
    // "12-News-2024" is forum 12, and "version-2.0-released.55" is topic 55.
    const Case cases[] = {
        // vBulletin 3 and 4.
        {ForumSystem::VBulletin, "showthread.php?t=123", {T::Topic, 123}},
        {ForumSystem::VBulletin, "showthread.php?t=123&page=2", {T::Topic, 123}},
        {ForumSystem::VBulletin, "showthread.php?123-Some-Title", {T::Topic, 123}},
        {ForumSystem::VBulletin, "showthread.php?123-Some-Title&p=456#post456", {T::Topic, 123}},
        {ForumSystem::VBulletin, "showthread.php/123-some-title", {T::Topic, 123}},
        {ForumSystem::VBulletin, "general-chat-12/some-thread-title-345", {T::Topic, 345}},
        {ForumSystem::VBulletin, "general/some-thread-title-345.html", {T::Topic, 345}},
        {ForumSystem::VBulletin, "showthread.php?p=456", {T::Post, 0, 456}},
        {ForumSystem::VBulletin, "showpost.php?p=456&postcount=3", {T::Post, 0, 456}},
        {ForumSystem::VBulletin, "forumdisplay.php?f=12", {T::Forum, 0, 0, 12}},
        {ForumSystem::VBulletin, "forumdisplay.php?12-General-Talk", {T::Forum, 0, 0, 12}},
        {ForumSystem::VBulletin, "forumdisplay.php?12-News-2024", {T::Forum, 0, 0, 12}},
        {ForumSystem::VBulletin, "member.php?u=7", {T::Outside}},
        // IP.Board.
        {ForumSystem::IPBoard, "index.php?/topic/55-some-title/#entry321", {T::Post, 55, 321}},
        {ForumSystem::IPBoard, "index.php?/topic/55-some-title/", {T::Topic, 55}},
        {ForumSystem::IPBoard, "index.php?/topic/55-some-title/page__view__findpost__p__321", {T::Post, 55, 321}},
        {ForumSystem::IPBoard, "topic/55-some-title/", {T::Topic, 55}},
        {ForumSystem::IPBoard, "index.php?/forum/12-general/", {T::Forum, 0, 0, 12}},
        {ForumSystem::IPBoard, "index.php?showforum=12", {T::Outside}},
        // phpBB.
        {ForumSystem::PhpBB, "viewtopic.php?f=2&t=77#p900", {T::Post, 77, 900}},
        {ForumSystem::PhpBB, "viewtopic.php?f=2&t=77", {T::Topic, 77}},
        {ForumSystem::PhpBB, "viewtopic.php?t=77&start=20", {T::Topic, 77}},
        {ForumSystem::PhpBB, "viewtopic.php?p=900#p900", {T::Post, 0, 900}},
        {ForumSystem::PhpBB, "viewforum.php?f=12", {T::Forum, 0, 0, 12}},
        {ForumSystem::PhpBB, "viewforum.php?f=12&start=25", {T::Forum, 0, 0, 12}},
        {ForumSystem::PhpBB, "memberlist.php?mode=viewprofile&u=2", {T::Outside}},
        // SMF and older SMF.
        {ForumSystem::SMF, "index.php?topic=77.0", {T::Topic, 77}},
        {ForumSystem::SMF, "index.php?topic=77.msg900#msg900", {T::Post, 77, 900}},
        {ForumSystem::OldSMF, "index.php?topic=77.20", {T::Topic, 77}},
        {ForumSystem::SMF, "index.php?board=12.0", {T::Forum, 0, 0, 12}},
        // XenForo.
        {ForumSystem::XenForo, "index.php?threads/some-title.55/", {T::Topic, 55}},
        {ForumSystem::XenForo, "threads/some-title.55/page-2", {T::Topic, 55}},
        {ForumSystem::XenForo, "threads/version-2.0-released.55/", {T::Topic, 55}},
        {ForumSystem::XenForo, "index.php?threads/some-title.55/#post-900", {T::Post, 55, 900}},
        {ForumSystem::XenForo, "index.php?forums/general.12/", {T::Forum, 0, 0, 12}},
        // MyBB.
        {ForumSystem::MyBB, "showthread.php?tid=77", {T::Topic, 77}},
        {ForumSystem::MyBB, "showthread.php?tid=77&pid=900#pid900", {T::Post, 77, 900}},
        {ForumSystem::MyBB, "forumdisplay.php?fid=12", {T::Forum, 0, 0, 12}},
        // bbPress.
        {ForumSystem::BBPress, "topic/77", {T::Topic, 77}},
        {ForumSystem::BBPress, "topic.php?id=77", {T::Topic, 77}},
        {ForumSystem::BBPress, "forums/topic/77", {T::Topic, 77}},
        {ForumSystem::BBPress, "topic/77#post-900", {T::Post, 77, 900}},
        {ForumSystem::BBPress, "forum/12", {T::Forum, 0, 0, 12}},
        // Kunena: every id is a post's.
        {ForumSystem::Kunena, "index.php?option=com_kunena&func=view&catid=3&id=77", {T::Post, 0, 77}},
        {ForumSystem::Kunena, "index.php?option=com_kunena&func=view&catid=3&ID=77", {T::Post, 0, 77}},
        {ForumSystem::Kunena, "general/77-some-title", {T::Post, 0, 77}},
        // Yuku.
        {ForumSystem::Yuku, "topic/77/some-title", {T::Topic, 77}},
        {ForumSystem::Yuku, "reply/900/", {T::Post, 0, 900}},
        {ForumSystem::Yuku, "topic/77/some-title#post-901", {T::Post, 77, 901}},
        // ProBoards.
        {ForumSystem::ProBoards, "index.cgi?board=general&action=display&thread=77", {T::Topic, 77}},
        {ForumSystem::ProBoards, "index.cgi?action=gotopost&board=general&thread=77&post=900", {T::Post, 77, 900}},
        {ForumSystem::ProBoards, "index.cgi?board=general&action=display&thread=77#900", {T::Topic, 77}},
        // No system flag: the patterns common to all.
        {ForumSystem::None, "some-title-t42.html", {T::Topic, 42}},
        {ForumSystem::None, "general/42-some-title.html", {T::Topic, 42}},
        {ForumSystem::None, "threads/some-title.42", {T::Topic, 42}},
        {ForumSystem::None, "forum-12/thread-345/page2#post678", {T::Post, 0, 678}},
        {ForumSystem::None, "showthread/345-title#post678", {T::Post, 0, 678}},
        {ForumSystem::None, "forum12/thread-title2/page#post678", {T::Post, 0, 678}},
        {ForumSystem::None, "forum-12/", {T::Forum, 0, 0, 12}},
        {ForumSystem::None, "forum.php?id=12", {T::Forum, 0, 0, 12}},
        {ForumSystem::None, "about.html", {T::Outside}},
        {ForumSystem::None, "", {T::Outside}},
    };
    for (const Case& c : cases) {
        // Several rows share a path or differ by one parameter, so the failure text needs the
        // system's name as well as the path.
        const std::string what = std::string(forumweb::systemName(c.system)) + " " + c.path;
        // Forum rows depend on contextFor's tree: an id it lacks would come back as Outside. The
        // empty path routes the forum's own address, which is no topic, post or forum.
        expectRoute(routeLink(kForum + c.path, contextFor(c.system)), c.expected, what);
    }
}

TEST(LinkRouter, APostOpensOnlyWhereTheForumOpensPosts) {
    // The second argument turns posts off. The address names both a topic and a post, yet the
    // route does not fall back to opening topic 77.
    const Route r = routeLink(kForum + "viewtopic.php?f=2&t=77#p900", contextFor(ForumSystem::PhpBB, false));
    EXPECT_EQ(r.target, LinkTarget::Outside);
    EXPECT_EQ(r.reason, OutsideReason::PostsNotOpened);
    // The ids that were read stay in the route even though it is refused, so a caller can still
    // tell which post and topic the link meant.
    EXPECT_EQ(r.postID, 900);
    EXPECT_EQ(r.topicID, 77);
    // A link that names a post and no topic is held back in the same way. The next check uses the
    // same number as t= in place of p=, and that one opens as a topic.
    EXPECT_EQ(routeLink(kForum + "showthread.php?p=456", contextFor(ForumSystem::VBulletin, false)).target,
              LinkTarget::Outside);
    EXPECT_EQ(routeLink(kForum + "showthread.php?t=456", contextFor(ForumSystem::VBulletin, false)).target,
              LinkTarget::Topic);
}

TEST(LinkRouter, TheGate) {
    const RouteContext ctx = contextFor(ForumSystem::PhpBB);
    struct Case {
        // A std::string and not a char pointer, because some rows are built from kForum at run
        // time and the struct has to own the result.
        std::string link;
        LinkTarget target;
        OutsideReason reason;
    };
    // The reason column separates refusals that share the target Outside. viewforum.php?f=99 is
    // understood but has no node in the tree (NoForumNode), while faq.php matches no pattern
    // (Unknown). The blog row ends in a valid topic address and is still NotSupported, so the
    // folder decides before the topic pattern does. In the last row t is found although the
    // separator is written as an entity.
    const Case cases[] = {
        // The web base at the start, without regard to case.
        {"HTTPS://Forum.Example.COM/community/viewtopic.php?t=77", LinkTarget::Topic, OutsideReason::None},
        {"https://forum.example.com/Community/viewtopic.php?t=77", LinkTarget::Topic, OutsideReason::None},
        // Another site, another folder, the base later in the link, no address.
        {"https://other.example.org/viewtopic.php?t=77", LinkTarget::Outside, OutsideReason::NotInForum},
        {"https://forum.example.com/viewtopic.php?t=77", LinkTarget::Outside, OutsideReason::NotInForum},
        {"https://evil.example/?u=https://forum.example.com/community/viewtopic.php?t=77", LinkTarget::Outside,
         OutsideReason::NotInForum},
        {"viewtopic.php?t=77", LinkTarget::Outside, OutsideReason::NotInForum},
        {"", LinkTarget::Outside, OutsideReason::NotInForum},
        // The forum's content and blog pages.
        {kForum + "content/77-news.html", LinkTarget::Outside, OutsideReason::NotSupported},
        {kForum + "Blogs/ann/viewtopic.php?t=77", LinkTarget::Outside, OutsideReason::NotSupported},
        // A sub-forum the tree does not hold.
        {kForum + "viewforum.php?f=99", LinkTarget::Outside, OutsideReason::NoForumNode},
        {kForum + "faq.php", LinkTarget::Outside, OutsideReason::Unknown},
        // Entities as written in a post.
        {kForum + "viewtopic.php?f=2&amp;t=77", LinkTarget::Topic, OutsideReason::None},
    };
    for (const Case& c : cases) {
        const Route r = routeLink(c.link, ctx);
        EXPECT_EQ(r.target, c.target) << c.link << ": " << describe(r);
        EXPECT_EQ(r.reason, c.reason) << c.link;
    }
    // A forum whose address ends in the plugin folder: its pages are below the rest.
    RouteContext plugin = ctx;
    // The link below does not start with this longer address. It can open only if the gate
    // compares with the base left after the plugin folder is cut off, the same base webBase gives
    // to the address builders.
    plugin.forumURL = kForum + "plugins/kurmatsel/";
    EXPECT_EQ(routeLink(kForum + "viewtopic.php?t=77", plugin).target, LinkTarget::Topic);
    // Outside a forum nothing is in it.
    RouteContext none = ctx;
    // Every string starts with an empty prefix, so a plain prefix comparison would let any link
    // through here. An empty forum address has to mean that no link belongs to the forum.
    none.forumURL.clear();
    EXPECT_EQ(routeLink(kForum + "viewtopic.php?t=77", none).reason, OutsideReason::NotInForum);
}

TEST(LinkRouter, SubForumsFromTheCachedTreeDepthFirst) {
    RouteContext ctx = contextFor(ForumSystem::PhpBB);
    const Route r = routeLink(kForum + "viewforum.php?f=12", ctx);
    // Fatal on purpose: the node read next is meaningful only for a Forum route.
    ASSERT_EQ(r.target, LinkTarget::Forum);
    // The id alone could not show which node was taken, since two nodes carry 12. A level-by-level
    // search would reach "Twelve again" at the top before "Twelve" two levels down.
    EXPECT_EQ(r.forumNode["forum_name"], Value("Twelve"));  // the first in depth-first order
    // With no cached tree the link is still recognised as a sub-forum, but there is no node to
    // open it with, so the outcome is the same as for an id missing from a loaded tree.
    ctx.forumTree = Value();
    EXPECT_EQ(routeLink(kForum + "viewforum.php?f=12", ctx).reason, OutsideReason::NoForumNode);
}

TEST(LinkRouter, MemberProfilesOfTheMakersSite) {
    const RouteContext ctx = contextFor(ForumSystem::PhpBB);
    struct Case {
        const char* link;
        // An empty string is different from nullptr: it expects a Member route whose name is
        // empty.
        const char* name;  // nullptr: not a member link
    };
    // The host is compared whole and without regard to case, so neither a longer host that begins
    // alike nor the host's name inside another site's path counts. The name is percent-decoded as
    // UTF-8 after it is cut from the path: "a%2Fb%26c" becomes "a/b&c", with the escaped slash
    // kept as part of the name.
    const Case cases[] = {
        {"http://www.zubrik.com/userinfo/John%20Smith", "John Smith"},
        {"https://WWW.zubrik.com/userinfo/Zo%C3%AB", "Zoë"},
        {"http://www.zubrik.com/userinfo/a%2Fb%26c", "a/b&c"},
        {"http://www.zubrik.com/userinfo/", ""},
        {"http://zubrik.com.evil.example/userinfo/x", nullptr},
        {"http://evil.example/www.zubrik.com/userinfo/x", nullptr},
    };
    for (const Case& c : cases) {
        const Route r = routeLink(c.link, ctx);
        if (c.name) {
            EXPECT_EQ(r.target, LinkTarget::Member) << c.link;
            EXPECT_EQ(r.memberName, c.name) << c.link;
        } else {
            // Just the target is ruled out here; which other route such a link takes is not part
            // of this test.
            EXPECT_NE(r.target, LinkTarget::Member) << c.link;
        }
    }
}

TEST(LinkRouter, AttachmentsNeverOpenAsTopicsOrForums) {
    struct Case {
        ForumSystem system;
        const char* path;
        int64_t id;
    };
    // Some rows carry parameters that would match a topic pattern on their own, such as t=1 for
    // phpBB or topic=77.0 for SMF beside attach=9001. The attachment has to be recognised first,
    // or a tap on a picture would open an unrelated topic. Thumbnail and image variants give the
    // same id as the full file.
    const Case cases[] = {
        {ForumSystem::VBulletin, "attachment.php?attachmentid=9001&d=1371234", 9001},
        {ForumSystem::VBulletin, "attachment.php?attachmentid=9001&thumb=1", 9001},
        {ForumSystem::PhpBB, "download/file.php?id=9001", 9001},
        {ForumSystem::PhpBB, "download/file.php?id=9001&t=1", 9001},
        {ForumSystem::SMF, "index.php?action=dlattach;topic=77.0;attach=9001", 9001},
        {ForumSystem::SMF, "index.php?action=dlattach;topic=77.0;attach=9001;image", 9001},
        {ForumSystem::IPBoard, "index.php?app=core&module=attach&section=attach&attach_id=9001", 9001},
        {ForumSystem::XenForo, "index.php?attachments/harbour-png.9001/", 9001},
        {ForumSystem::XenForo, "attachments/harbour-png.9001/", 9001},
        {ForumSystem::MyBB, "attachment.php?aid=9001", 9001},
        {ForumSystem::Kunena, "index.php?option=com_kunena&view=attachment&id=9001&format=raw", 9001},
    };
    for (const Case& c : cases) {
        const Route r = routeLink(kForum + c.path, contextFor(c.system));
        EXPECT_EQ(r.target, LinkTarget::Attachment) << c.path << ": " << describe(r);
        EXPECT_EQ(r.attachmentID, c.id) << c.path;
        // An attachment has its own target but is handed to the opener as an ordinary web link.
        EXPECT_EQ(r.openerKind, LinkKind::Web) << c.path;
    }
}

TEST(LinkRouter, OutsideLinksCarryWhatTheOpenerDoesWithThem) {
    const RouteContext ctx = contextFor(ForumSystem::PhpBB);
    struct Case {
        const char* link;
        LinkKind kind;
    };
    // Each link fails the gate, and its scheme then selects the kind. An address without a scheme
    // counts as Web; javascript:, file: and data: are Refused, which leaves the opener a kind to
    // act on without parsing the link again.
    const Case cases[] = {
        {"https://example.org/page", LinkKind::Web},
        {"example.org/page", LinkKind::Web},
        {"mailto:someone@example.org", LinkKind::Mail},
        {"javascript:alert(1)", LinkKind::Refused},
        {"file:///etc/passwd", LinkKind::Refused},
        {"data:text/html,<b>x</b>", LinkKind::Refused},
    };
    for (const Case& c : cases) {
        const Route r = routeLink(c.link, ctx);
        EXPECT_EQ(r.target, LinkTarget::Outside) << c.link;
        EXPECT_EQ(r.openerKind, c.kind) << c.link;
        // The link is carried unchanged: "example.org/page" does not gain a scheme on the way
        // through the router.
        EXPECT_EQ(r.link, c.link);
    }
}

TEST(LinkRouter, TheRecordsTheShellOpensWith) {
    // Both ids are set before either record is built, which makes the comparisons below show what
    // each record leaves out: the topic's has no post id, and the post's has no topic id.
    Route r;
    r.topicID = 77;
    r.postID = 900;
    // The ids are int64_t in the route but text in the records. Comparing whole dictionaries also
    // fails on an extra key.
    EXPECT_EQ(topicOpenDict(r), (Value{{"topic_id", "77"}}));
    EXPECT_EQ(postOpenDict(r, true), (Value{{"post_id", "900"}, {"notification", true}}));
    EXPECT_EQ(postOpenDict(r, false)["notification"], Value(false));
}

// ---- web addresses -------------------------------------------------------------------------------

TEST(WebAddress, TopicAndPostAddressesOfEachSystem) {
    // Id, title and forum id. The expected rows show where each is used: the title in IP.Board and
    // XenForo addresses, the forum id as Kunena's catid and ProBoards' board, and the id alone
    // elsewhere.
    const forumweb::TopicRef topic{"55", "Hello big world", "3"};
    struct Case {
        ForumSystem system;
        std::string topicAddress;
        // Post 900 differs from topic 55, so an address built with the wrong one of the two ids
        // does not pass.
        std::string postAddress;  // post 900
    };
    // Both strings are relative to kForum. An empty one means the system has no address form here,
    // and the builder then returns the bare forum address, not an empty string. phpBB, vBulletin
    // and Yuku post addresses name no topic, which is why the round trip below allows a route
    // without a topic id.
    const Case cases[] = {
        {ForumSystem::VBulletin, "showthread.php?t=55", "showpost.php?p=900"},
        {ForumSystem::IPBoard, "index.php?/topic/55-Hello-big-world",
         "index.php?/topic/55-Hello-big-world/page__view__findpost__p__900"},
        {ForumSystem::PhpBB, "viewtopic.php?t=55", "viewtopic.php?p=900#p900"},
        {ForumSystem::OldSMF, "index.php?topic=55", "index.php?topic=55.msg900#msg900"},
        {ForumSystem::SMF, "index.php?topic=55", "index.php?topic=55.msg900#msg900"},
        {ForumSystem::XenForo, "index.php?threads/Hello-big-world.55/", "index.php?threads/Hello-big-world.55/#post-900"},
        {ForumSystem::MyBB, "showthread.php?tid=55", "showthread.php?tid=55&pid=900#pid900"},
        {ForumSystem::Kunena, "index.php?option=com_kunena&func=view&catid=3&id=55",
         "index.php?option=com_kunena&func=view&catid=3&id=900"},
        {ForumSystem::Yuku, "topic/55/", "reply/900/"},
        {ForumSystem::ProBoards, "index.cgi?board=3&action=display&thread=55",
         "index.cgi?action=gotopost&board=3&thread=55&post=900"},
        {ForumSystem::BBPress, "", ""},
        {ForumSystem::None, "", ""},
    };
    for (const Case& c : cases) {
        const ForumSystemFlags flags = ForumSystemFlags::of(c.system);
        EXPECT_EQ(forumweb::topicWebAddress(kForum, topic, flags), kForum + c.topicAddress) << forumweb::systemName(c.system);
        EXPECT_EQ(forumweb::postWebAddress(kForum, topic, 900, flags), kForum + c.postAddress)
            << forumweb::systemName(c.system);
    }
}

TEST(WebAddress, TitlesArePercentEncodedWithTheirDashesKept) {
    const ForumSystemFlags ip = ForumSystemFlags::of(ForumSystem::IPBoard);
    const ForumSystemFlags xf = ForumSystemFlags::of(ForumSystem::XenForo);
    struct Case {
        const char* title;
        const char* piece;
    };
    // A space becomes a dash and a dash already there is kept, so " - " turns into three dashes.
    // Other reserved characters are percent-encoded, non-ASCII text byte by byte in UTF-8: "Ü"
    // gives %C3%9C. The percent sign itself becomes %25, which keeps "100% sure" from being read
    // as an escape later.
    const Case cases[] = {
        {"Hello big world", "Hello-big-world"},
        {"well-known - title", "well-known---title"},
        {"Q&A #1 / Ünï?", "Q%26A-%231-%2F-%C3%9Cn%C3%AF%3F"},
        {"100% sure", "100%25-sure"},
        {"a+b=c", "a%2Bb%3Dc"},
        {"שלום", "%D7%A9%D7%9C%D7%95%D7%9D"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(forumweb::addressPiece(c.title), c.piece) << c.title;
        // The piece is also checked in place. With an empty title the id keeps its separator,
        // giving "topic/55-" for IP.Board and "threads/.55/" for XenForo.
        EXPECT_EQ(forumweb::topicWebAddress(kForum, {"55", c.title, ""}, ip),
                  kForum + "index.php?/topic/55-" + c.piece);
        EXPECT_EQ(forumweb::postWebAddress(kForum, {"55", c.title, ""}, 9, xf),
                  kForum + "index.php?threads/" + c.piece + ".55/#post-9");
    }
}

TEST(WebAddress, TheBaseTheCategoryAndTheFlagsOrder) {
    const forumweb::TopicRef topic{"55", "x", ""};
    const ForumSystemFlags pb = ForumSystemFlags::of(ForumSystem::PhpBB);
    // The plugin folder is cut before the path is added; otherwise the address would point below
    // the plugin and not at the forum's own pages.
    EXPECT_EQ(forumweb::topicWebAddress(kForum + "plugins/kurmatsel/", topic, pb), kForum + "viewtopic.php?t=55");
    EXPECT_EQ(forumweb::webBase("http://a/plugins/kurmatsel/"), "http://a/");
    // The folder is matched with its case, so this address is returned whole, unlike the router's
    // gate, which ignores case.
    EXPECT_EQ(forumweb::webBase("http://a/Plugins/Kurmatsel/"), "http://a/Plugins/Kurmatsel/");
    // Kunena's category: the forum id when above 0, else 1.
    const ForumSystemFlags kn = ForumSystemFlags::of(ForumSystem::Kunena);
    // Missing, zero, negative and non-numeric ids all have to end in catid=1; none of them may
    // reach the address as written.
    for (const char* forumID : {"", "0", "-4", "abc"})
        EXPECT_EQ(forumweb::topicWebAddress(kForum, {"55", "x", forumID}, kn),
                  kForum + "index.php?option=com_kunena&func=view&catid=1&id=55")
            << forumID;
    // The first flag set decides, in the routing order.
    ForumSystemFlags both;
    // Flags are independent booleans, so more than one can be set. system() settles it by a fixed
    // order: vb before pb, then pb before kunena. Builder and router have to agree on that order,
    // or a built address would be read with another system's patterns.
    both.pb = true;
    both.vb = true;
    EXPECT_EQ(both.system(), ForumSystem::VBulletin);
    both.vb = false;
    both.kunena = true;
    EXPECT_EQ(both.system(), ForumSystem::PhpBB);
    // Ids that are not numbers stay inside their place.
    EXPECT_EQ(forumweb::topicWebAddress(kForum, {"5&t=6", "x", ""}, pb), kForum + "viewtopic.php?t=5%26t%3D6");
}

// ---- the round trip --------------------------------------------------------------------------

TEST(LinkRouter, EveryBuiltAddressRoutesBackToItsTopicOrPost) {
    // The second member is the vb3 flag, which is why vBulletin is listed twice. bbPress and None
    // are left out because the builder has no topic or post address for them.
    const std::pair<ForumSystem, bool> systems[] = {
        {ForumSystem::VBulletin, false}, {ForumSystem::VBulletin, true}, {ForumSystem::IPBoard, false},
        {ForumSystem::PhpBB, false},     {ForumSystem::OldSMF, false},   {ForumSystem::SMF, false},
        {ForumSystem::XenForo, false},   {ForumSystem::MyBB, false},     {ForumSystem::Kunena, false},
        {ForumSystem::Yuku, false},      {ForumSystem::ProBoards, false},
    };
    // 2147483647 is the largest 32-bit signed value, and its post id, one higher, no longer fits;
    // 9000000001 is beyond it from the start. Ids must stay 64-bit through building, parsing and
    // comparing.
    const int64_t ids[] = {1, 7, 55, 123456, 2147483647, 9000000001};
    // Titles that could mislead the parser once they are part of an address: digits that look like
    // ids, "/content/" that looks like the unsupported folder, "#post9" and "?t=5" that look like
    // a fragment and a parameter, and text outside ASCII. They pass only if the builder encodes
    // what the router would otherwise act on.
    const char* titles[] = {"Hello big world", "Version 2.0 released", "Q&A #1 / Ünï?", "Top 10 tips for 2024",
                            "100% /content/ #post9 ?t=5", "שלום עולם", "中文标题", "already-dashed-title", ""};
    // The empty forum id takes Kunena's fallback category, and the topic must be found regardless
    // of the category in the address.
    const char* forums[] = {"3", "12", ""};
    for (const auto& [system, vb3] : systems) {
        for (int64_t id : ids) {
            for (const char* title : titles) {
                for (const char* forumID : forums) {
                    // The same flags build the address and route it back, so both sides work for
                    // one system. Posts are turned on; without that each post address would come
                    // back as Outside.
                    const RouteContext ctx = contextFor(system, true, vb3);
                    const forumweb::TopicRef topic{std::to_string(id), title, forumID};
                    // One more than the topic's id, so a route that swaps the two is noticed even
                    // though both numbers are valid.
                    const int64_t postID = id + 1;
                    const std::string what = std::string(forumweb::systemName(system)) + " " + std::to_string(id) +
                                             " " + title + " forum " + forumID;
                    const std::string topicAddress = forumweb::topicWebAddress(kForum, topic, ctx.flags);
                    const std::string postAddress = forumweb::postWebAddress(kForum, topic, postID, ctx.flags);
                    const Route t = routeLink(topicAddress, ctx);
                    const Route p = routeLink(postAddress, ctx);
                    if (system == ForumSystem::Kunena) {
                        // Kunena numbers a topic by its first message: the topic
                        // opens as that post (the same page).
                        expectRoute(t, {LinkTarget::Post, 0, id}, what + " " + topicAddress);
                    } else {
                        expectRoute(t, {LinkTarget::Topic, id}, what + " " + topicAddress);
                    }
                    // Fatal, unlike the topic checks: the loops make 11 x 6 x 9 x 3 = 1782
                    // combinations, and a broken post pattern would otherwise repeat its failure
                    // through them. The message holds the system, id, title, forum and address
                    // needed to reproduce the one that stopped.
                    ASSERT_EQ(p.target, LinkTarget::Post) << what << " " << postAddress << ": " << describe(p);
                    ASSERT_EQ(p.postID, postID) << what << " " << postAddress;
                    // Some post addresses do not name their topic, and 0 is accepted for those.
                    // When a topic is given, it has to be the right one.
                    if (p.topicID != 0) {
                        EXPECT_EQ(p.topicID, id) << what << " " << postAddress;
                    }
                }
            }
        }
    }
}

TEST(LinkRouter, EverySubForumAddressRoutesBackToItsForum) {
    const std::pair<ForumSystem, bool> systems[] = {
        {ForumSystem::VBulletin, false}, {ForumSystem::VBulletin, true}, {ForumSystem::IPBoard, false},
        {ForumSystem::PhpBB, false},     {ForumSystem::OldSMF, false},   {ForumSystem::SMF, false},
        {ForumSystem::XenForo, false},   {ForumSystem::MyBB, false},
    };
    for (const auto& [system, vb3] : systems) {
        // The digits in these names compete with the real id 12. 2024, 1 and 5 are forums in the
        // tree, so a router misled by "News 2024", "F1 Racing" or "forum 5" would still return a
        // Forum route.
        for (const char* name : {"Twelve", "News 2024", "Q&A #1", "Ünï forum-7", "F1 Racing", "forum 5"}) {
            const RouteContext ctx = contextFor(system, true, vb3);
            const auto address = forumweb::subforumWebAddress(kForum, "12", name, ctx.flags);
            // The builder returns an optional, so this has to hold before the address is
            // dereferenced below.
            ASSERT_TRUE(address.has_value());
            const Route r = routeLink(*address, ctx);
            EXPECT_EQ(r.target, LinkTarget::Forum) << *address << ": " << describe(r);
            // The check that catches a number taken from the name, since the target alone would
            // look right. Id 12 also has to stay in contextFor's tree, or these routes would end
            // as Outside.
            EXPECT_EQ(r.forumID, 12) << *address;
        }
    }
}

}  // namespace
