// Links inside a private message go through the thread page's router with
// the message viewers' reading: the forum's "/content/" and "/blogs/" pages
// are read like any other, a phpBB topic is only "viewtopic.php?t=N" right
// after the base, and the looser second common post form holds.
#include <gtest/gtest.h>

#include <string>

#include "thread/LinkRouter.h"

namespace {

using forumweb::ForumSystem;
using forumweb::ForumSystemFlags;
using threadpage::LinkTarget;
using threadpage::OutsideReason;
using threadpage::RouteContext;

const std::string kForum = "https://forum.example.com/community/";

RouteContext readingOf(ForumSystem system, bool messageViewer) {
    RouteContext ctx;
    ctx.forumURL = kForum;
    ctx.flags = ForumSystemFlags::of(system);
    ctx.gotoPost = true;
    if (messageViewer) threadpage::readAsMessageViewer(ctx);
    return ctx;
}

TEST(MessageLinkRoutingTest, TheViewersReadingDiffersWhereItShould) {
    struct Case {
        ForumSystem system;
        const char* path;
        LinkTarget page, viewer;  // the thread page's and the message viewer's
        int64_t viewerTopic, viewerPost;
    };
    const Case cases[] = {
        // phpBB: the viewer takes a topic only right after the base.
        {ForumSystem::PhpBB, "viewtopic.php?t=77", LinkTarget::Topic, LinkTarget::Topic, 77, 0},
        {ForumSystem::PhpBB, "viewtopic.php?f=2&t=77", LinkTarget::Topic, LinkTarget::Outside, 0, 0},
        // The looser post form "name/12….#post34": the page sees only the topic.
        {ForumSystem::None, "forum/12-some-topic.html#post34", LinkTarget::Topic, LinkTarget::Post, 0, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto page = threadpage::routeLink(kForum + c.path, readingOf(c.system, false));
        const auto viewer = threadpage::routeLink(kForum + c.path, readingOf(c.system, true));
        EXPECT_EQ(page.target, c.page) << int(page.reason);
        EXPECT_EQ(viewer.target, c.viewer) << int(viewer.reason);
        if (c.viewer == LinkTarget::Topic) {
            EXPECT_EQ(viewer.topicID, c.viewerTopic);
        }
        if (c.viewer == LinkTarget::Post) {
            EXPECT_EQ(viewer.postID, c.viewerPost);
        }
    }
    // Forum pages of every kind are read by the viewer.
    for (const char* path : {"blogs/1-x", "content/12-news"}) {
        EXPECT_EQ(threadpage::routeLink(kForum + path, readingOf(ForumSystem::None, false)).reason,
                  OutsideReason::NotSupported)
            << path;
        EXPECT_NE(threadpage::routeLink(kForum + path, readingOf(ForumSystem::None, true)).reason,
                  OutsideReason::NotSupported)
            << path;
    }
}

}  // namespace
