// ZBLinkRouter: what a tapped address inside a post is, for every screen that
// shows posts (the thread page, the full-post viewer, the message viewers).
// The router decides; opening stays with the caller: a topic, a post or a
// sub-forum of the current forum opens its native screen, a member's profile
// link opens the profile, and anything else (an attachment, another site, a
// page of the forum no rule knows) goes to the shell's link opener
// (UINavigationControllerZubrik::openLink), which opens only web and mail
// addresses.
//
// An address belongs to the forum when it begins with the forum's web base
// (compared without regard to case) and is not one of its "/content/" or
// "/blogs/" pages. The forum system (the first flag of its configuration, in
// the order of forumweb::ForumSystem) chooses the grammar read first; rules
// common to all systems follow. A post id wins over a topic id, and opens
// only on forums that allow opening posts directly (plugin_gotoPost).
// Addresses that forumweb::topicWebAddress and postWebAddress build route
// back to the same topic or post; attachment addresses of each system are
// recognised so that they never open as a topic or a forum.
//
// Pure functions, except routeContextForForum (the shared cache). Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/Value.h"
#include "services/ForumWebAddress.h"
#include "shell/LinkOpening.h"

class ZBCacheManager;

namespace threadpage {

struct RouteContext {
    std::string forumURL;               // the current forum's address
    forumweb::ForumSystemFlags flags;   // its system
    bool gotoPost = false;              // plugin_gotoPost: posts open directly
    core::Value forumTree;              // the cached forum tree (nodes with forum_id and child)
    std::string makerWebHost;           // member-profile links: http://<host>/userinfo/<name>
    // The full-post viewer's reading: no Yuku or ProBoards grammar (their
    // links go to the common forms), and the looser second common post form
    // "name/12…#post34".
    bool fullPostViewer = false;
    // Readings of other screens that show posts (the thread page's are the
    // defaults): the forum's base compared letter for letter; the forum's
    // "/content/" and "/blogs/" pages read like any other page; the post
    // anchors of IP.Board, phpBB, SMF and MyBB ("#entry", "#p", "#msg",
    // "#pid") not read; an IP.Board topic read only from "index.php?/topic/".
    bool baseAnyCase = true;
    bool unsupportedPagesOutside = true;
    bool systemPostAnchors = true;
    bool ipBoardTopicAnywhere = true;
    // The message viewers' readings: a phpBB topic is only "viewtopic.php?t=N"
    // right after the base, and the looser second common post form holds (as
    // in the full-post viewer).
    bool phpBBTopicAfterBaseOnly = false;
    bool looseCommonPostForm = false;
};

// The message viewers' reading: the forum's "/content/" and "/blogs/" pages
// read like any other, a phpBB topic only right after the base, the looser
// common post form.
inline void readAsMessageViewer(RouteContext& ctx) {
    ctx.unsupportedPagesOutside = false;
    ctx.phpBBTopicAfterBaseOnly = true;
    ctx.looseCommonPostForm = true;
}

// The forum's at `forumURL` (the screen's own): its address, flags,
// plugin_gotoPost, cached tree and the maker's web host of mention links,
// from the shared cache store or a given one.
RouteContext routeContextForForum(const std::string& forumURL);
RouteContext routeContextFor(ZBCacheManager& cache, const std::string& forumURL);

enum class LinkTarget {
    Topic,       // open the topic at its first page
    Post,        // open the topic around the post
    Forum,       // open the sub-forum (its node in `forumNode`)
    Member,      // open the member's profile (`memberName`)
    Attachment,  // a file of the forum: hand it to the link opener
    Outside,     // hand the link to the link opener
};

// Why a link goes to the link opener.
enum class OutsideReason {
    None,
    NotInForum,      // another site, or no address at all
    NotSupported,    // the forum's "/content/" or "/blogs/" pages
    PostsNotOpened,  // a post link on a forum that does not open posts directly
    NoForumNode,     // a sub-forum that is not in the cached tree
    Unknown,         // a page of the forum that no rule knows
};

struct Route {
    LinkTarget target = LinkTarget::Outside;
    OutsideReason reason = OutsideReason::None;
    int64_t topicID = 0;       // the ids found (0: none)
    int64_t postID = 0;
    int64_t forumID = 0;
    int64_t attachmentID = 0;
    core::Value forumNode;     // Forum
    std::string memberName;    // Member
    std::string link;          // the address routed (XML entities decoded)
    // Outside and Attachment: what the link opener will do with it.
    UINavigationControllerZubrik::LinkKind openerKind = UINavigationControllerZubrik::LinkKind::Web;
};

// Routes one address as written in a post (its XML character entities are
// decoded first).
Route routeLink(std::string_view link, const RouteContext& context);

// The records the shell opens a routed topic or post with: the topic open
// dict {topic_id} and the post open dict {post_id, notification} (`readOnly`:
// the showing screen is read-only or opened from a notification).
core::Value topicOpenDict(const Route& route);
core::Value postOpenDict(const Route& route, bool readOnly);

// The texts of the activity label while a routed screen opens.
inline constexpr const char* kLoadingThreadText = "Loading Thread...";
inline constexpr const char* kLoadingSubForumText = "Loading subForum...";

}  // namespace threadpage
