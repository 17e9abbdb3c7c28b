#include "thread/LinkRouter.h"

#include <climits>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "content/ZBContentParser.h"
#include "core/Regex.h"
#include "core/Text.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"

using core::Value;
using forumweb::ForumSystem;

namespace threadpage {

namespace {

// ---- reading numbers ---------------------------------------------------------------------

// The id that the text starting at `at` begins with (blanks skipped, an
// optional sign); 0 when it begins with no digits, is not above 0 or does not
// fit.
int64_t idAt(std::string_view text, size_t at) {
    if (at >= text.size()) return 0;
    const int64_t n = Value(text.substr(at)).integerValue();
    return n > 0 && n < INT64_MAX ? n : 0;
}

// The id right after the first occurrence of `marker` (any case, or exact).
int64_t idAfter(std::string_view text, std::string_view marker, bool anyCase = false) {
    size_t at = std::string_view::npos;
    if (anyCase) {
        if (auto r = core::text::findIgnoringCase(text, marker)) at = r->end;
    } else if (size_t i = text.find(marker); i != std::string_view::npos) {
        at = i + marker.size();
    }
    return at == std::string_view::npos ? 0 : idAt(text, at);
}

// The id right after the last occurrence of `marker`.
int64_t idAfterLast(std::string_view text, std::string_view marker) {
    const size_t i = text.rfind(marker);
    return i == std::string_view::npos ? 0 : idAt(text, i + marker.size());
}

// The id after `prefix` when the relative link begins with it (any case).
int64_t idAfterPrefix(std::string_view rel, std::string_view prefix) {
    return core::text::hasPrefixIgnoringCase(rel, prefix) ? idAt(rel, prefix.size()) : 0;
}

// ---- patterns ------------------------------------------------------------------------------

// A pattern compiled once (the patterns are fixed texts: a failure to compile
// is a programming error that every router test shows, and matches nothing).
const core::Regex& pattern(const char* text, unsigned flags = core::Regex::None) {
    static std::mutex mutex;
    static auto* compiled = new std::map<std::pair<std::string, unsigned>, core::Regex>();
    std::lock_guard<std::mutex> lock(mutex);
    const auto key = std::make_pair(std::string(text), flags);
    auto it = compiled->find(key);
    if (it == compiled->end()) {
        auto made = core::Regex::compile(text, flags);
        it = compiled->emplace(key, made.ok() ? std::move(made).value() : core::Regex()).first;
    }
    return it->second;
}

std::optional<core::Regex::Match> search(const char* text, std::string_view subject,
                                         unsigned flags = core::Regex::None) {
    auto m = pattern(text, flags).find(subject);
    if (!m || !m->found()) return std::nullopt;
    return m;
}

bool matches(const char* text, std::string_view subject, unsigned flags = core::Regex::None) {
    return search(text, subject, flags).has_value();
}

// The id in capture group 1 of the first match.
int64_t idInGroup(const char* text, std::string_view subject, unsigned flags = core::Regex::None) {
    auto m = search(text, subject, flags);
    return m ? idAt((*m)[1], 0) : 0;
}

// The id `offset` bytes after the start of the first match.
int64_t idAtMatch(const char* text, std::string_view subject, size_t offset, unsigned flags = core::Regex::None) {
    auto m = search(text, subject, flags);
    return m ? idAt(subject, m->begin() + offset) : 0;
}

constexpr unsigned kAnyCase = core::Regex::CaseInsensitive;

// ---- attachments ---------------------------------------------------------------------------

// The attachment id of a forum's file address, by the forms the forum systems
// use (0: not an attachment).
int64_t attachmentID(std::string_view rel) {
    if (int64_t id = idInGroup(R"(^(?:[^?#]*/)?attachment\.php\?(?:[^#]*&)?attachmentid=(\d+))", rel, kAnyCase))
        return id;  // vBulletin
    if (int64_t id = idInGroup(R"(^(?:[^?#]*/)?attachment\.php\?(?:[^#]*&)?aid=(\d+))", rel, kAnyCase))
        return id;  // MyBB
    if (int64_t id = idInGroup(R"(^(?:[^?#]*/)?download/file\.php\?(?:[^#]*&)?id=(\d+))", rel, kAnyCase))
        return id;  // phpBB
    if (int64_t id = idInGroup(R"(^index\.php\?action=dlattach;(?:[^#]*;)?attach=(\d+))", rel, kAnyCase))
        return id;  // SMF
    if (matches(R"(^index\.php\?[^#]*\bmodule=attach\b)", rel, kAnyCase))
        if (int64_t id = idInGroup(R"([?&]attach_id=(\d+))", rel, kAnyCase)) return id;  // IP.Board
    if (int64_t id = idInGroup(R"(^(?:index\.php\?)?attachments/(?:[^/?#]*\.)?(\d+)(?:[/?#]|$))", rel, kAnyCase))
        return id;  // XenForo
    if (matches(R"(\boption=com_kunena\b)", rel, kAnyCase) && matches(R"([?&]view=attachment\b)", rel, kAnyCase))
        if (int64_t id = idInGroup(R"([?&]id=(\d+))", rel, kAnyCase)) return id;  // Kunena
    return 0;
}

// ---- the forum systems ---------------------------------------------------------------------

struct Found {
    int64_t topic = 0;
    int64_t post = 0;
};

Found vBulletinRules(std::string_view rel) {
    Found f;
    f.topic = idAfterPrefix(rel, "showthread.php?t=");
    if (!f.topic) f.topic = idAfterPrefix(rel, "showthread.php/");
    if (!f.topic) f.topic = idAfterPrefix(rel, "showthread.php?");
    // The search-engine forms ("forum-12/some-title-345", "?some-title-345.html")
    // are never a forum page's address ("forumdisplay.php?12-news-2024").
    const bool forumPage = core::text::hasPrefixIgnoringCase(rel, "forumdisplay.php");
    if (!f.topic && !forumPage) {
        if (auto m = search(R"([\w-]+\d+/[\w-]+\d+)", rel)) {
            const std::string& matched = (*m)[0];
            if (auto tail = search(R"(\d+$)", matched)) f.topic = idAt(matched, tail->begin());
        }
    }
    if (!f.topic && !forumPage && matches(R"((\?|/)(\w|-)+-(\d+)(\.|/|$))", rel))
        f.topic = idAtMatch(R"(-(\d+)(\.|/|$))", rel, 1);
    if (!f.topic) {
        f.post = idAfterPrefix(rel, "showthread.php?p=");
        if (!f.post) f.post = idAfterPrefix(rel, "showpost.php?p=");
    }
    return f;
}

Found ipBoardRules(std::string_view link, std::string_view rel, const RouteContext& ctx) {
    Found f;
    f.topic = idAfterPrefix(rel, "index.php?/topic/");
    if (!f.topic && ctx.ipBoardTopicAnywhere) f.topic = idAfter(link, "/topic/", true);
    if (ctx.systemPostAnchors) f.post = idAfter(link, "#entry");
    // The post address the program builds (and IP.Board's own "find post" page).
    if (!f.post) f.post = idAfter(link, "page__view__findpost__p__");
    return f;
}

Found phpBBRules(std::string_view link, bool anchors) {
    // "t=" as a query parameter of its own: "start=20" holds no topic.
    return {idInGroup(R"([?&;]t=(\d+))", link), anchors ? idAfter(link, "#p") : 0};
}

Found smfRules(std::string_view link, std::string_view rel, bool anchors) {
    return {idAfterPrefix(rel, "index.php?topic="), anchors ? idAfter(link, "#msg") : 0};
}

Found xenForoRules(std::string_view rel) {
    Found f;
    // The id follows the last '.' of the thread's piece ("a-title-2.0.55/").
    f.topic = idInGroup(R"((?:^|\?|/)threads/(?:[^/?#]*\.)?(\d+)(?:[/?#]|$))", rel);
    f.post = idInGroup(R"((?:^|\?|/)threads/(?:[^/?#]*\.)?\d+/#post-?(\d+))", rel);
    return f;
}

Found myBBRules(std::string_view link, std::string_view rel, bool anchors) {
    return {idAfterPrefix(rel, "showthread.php?tid="), anchors ? idAfter(link, "#pid") : 0};
}

// "topic/12" or "topic.php?id=12" (bbPress, Yuku): the id after the match's
// '/' or '='.
int64_t pathOrQueryID(const char* kind, std::string_view rel) {
    const std::string text = std::string("(?:^|[^\\w])") + kind + R"((?:/|\.php\?id=)(\d+))";
    auto m = pattern(text.c_str()).find(rel);
    return m && m->found() ? idAt((*m)[1], 0) : 0;
}

Found bbPressRules(std::string_view link, std::string_view rel) {
    return {pathOrQueryID("topic", rel), idAfter(link, "#post-")};
}

Found kunenaRules(std::string_view rel) {
    // Kunena numbers a topic by its first message: every id is a post id.
    Found f;
    f.post = idAtMatch(R"(&id=\d+)", rel, 4, kAnyCase);
    if (!f.post) f.post = idAtMatch(R"(/\d+[-|\d|\w|#]*$)", rel, 1, kAnyCase);
    return f;
}

Found yukuRules(std::string_view link, std::string_view rel) {
    Found f;
    f.topic = pathOrQueryID("topic", rel);
    const int64_t reply = pathOrQueryID("reply", rel);
    f.post = idAfter(link, "#post-");
    if (!f.post) f.post = reply;
    return f;
}

Found proBoardsRules(std::string_view link) {
    Found f;
    if (link.find("post=") != std::string_view::npos) {
        f.post = idAfterLast(link, "post=");
        if (!f.post) f.post = idAfterLast(link, "#");
    }
    const size_t t = link.rfind("thread=");
    if (t != std::string_view::npos) {
        const std::string_view rest = link.substr(t + 7);
        if (!f.post)
            f.topic = idAt(rest, 0);
        else if (rest.find('&') != std::string_view::npos)
            f.topic = idAt(rest.substr(0, rest.find('&')), 0);
    }
    return f;
}

Found systemRules(ForumSystem system, std::string_view link, std::string_view rel, const RouteContext& ctx) {
    switch (system) {
        case ForumSystem::VBulletin: return vBulletinRules(rel);
        case ForumSystem::IPBoard: return ipBoardRules(link, rel, ctx);
        case ForumSystem::PhpBB: return phpBBRules(link, ctx.systemPostAnchors);
        case ForumSystem::OldSMF:
        case ForumSystem::SMF: return smfRules(link, rel, ctx.systemPostAnchors);
        case ForumSystem::XenForo: return xenForoRules(rel);
        case ForumSystem::MyBB: return myBBRules(link, rel, ctx.systemPostAnchors);
        case ForumSystem::BBPress: return bbPressRules(link, rel);
        case ForumSystem::Kunena: return kunenaRules(rel);
        case ForumSystem::Yuku: return yukuRules(link, rel);
        case ForumSystem::ProBoards: return proBoardsRules(link);
        case ForumSystem::None: break;
    }
    return {};
}

// The sub-forum of an address in the system's own grammar (0: none), before
// the forms common to all: a forum's name may look like one of those
// ("forumdisplay.php?12-f1-racing").
int64_t systemForumID(ForumSystem system, std::string_view rel) {
    switch (system) {
        case ForumSystem::VBulletin:
            if (int64_t id = idInGroup(R"(^forumdisplay\.php\?(?:[^#]*&)?f=(\d+))", rel, kAnyCase)) return id;
            return idInGroup(R"(^forumdisplay\.php[?/](\d+))", rel, kAnyCase);
        case ForumSystem::IPBoard: return idInGroup(R"((?:^index\.php\?/|^|/)forum/(\d+)(?:[-/?#]|$))", rel);
        case ForumSystem::PhpBB: return idInGroup(R"(^viewforum\.php\?(?:[^#]*&)?f=(\d+))", rel, kAnyCase);
        case ForumSystem::OldSMF:
        case ForumSystem::SMF: return idInGroup(R"(^index\.php\?board=(\d+))", rel, kAnyCase);
        case ForumSystem::XenForo:
            return idInGroup(R"(^(?:index\.php\?)?forums/(?:[^/?#]*\.)?(\d+)(?:[/?#]|$))", rel);
        case ForumSystem::MyBB: return idInGroup(R"(^forumdisplay\.php\?(?:[^#]*&)?fid=(\d+))", rel, kAnyCase);
        default: break;
    }
    return 0;
}

// Post forms common to the systems: "…#post123".
int64_t commonPostID(std::string_view rel, bool fullPostViewer) {
    const size_t mark = rel.find("#post");
    if (mark == std::string_view::npos) return 0;
    const char* second = fullPostViewer ? R"(\w+/\d+\D*.#post\d+)" : R"(\w+/\d+[\w-\d]+#post\d+)";
    if (matches(R"([\w-]+\d+/[\w-]+\d/(.+)#post\d+)", rel) || matches(second, rel))
        return idAt(rel, mark + 5);
    return 0;
}

// Topic forms common to the systems: "forum/12-title.html",
// "some-title-t42.html", "threads/title.42".
int64_t commonTopicID(std::string_view rel) {
    if (matches(R"(\w+/\d+\D.+\.html)", rel))
        if (int64_t id = idAtMatch(R"(\D/\d+\D)", rel, 2)) return id;
    if (matches(R"([\w|\d|-].-t\d+\.html)", rel))
        if (int64_t id = idAtMatch(R"(-t\d+.html)", rel, 2)) return id;
    if (matches(R"(threads/.*\.\d+)", rel, kAnyCase))
        if (int64_t id = idAtMatch(R"(\.\d+)", rel, 1)) return id;
    return 0;
}

// The member name of a profile link of the maker's site, or nothing.
std::optional<std::string> memberName(std::string_view link, const std::string& makerWebHost) {
    if (makerWebHost.empty()) return std::nullopt;
    for (const char* scheme : {"http://", "https://", ""}) {
        const std::string prefix = scheme + makerWebHost + "/userinfo/";
        if (core::text::hasPrefixIgnoringCase(link, prefix)) {
            auto r = core::text::findIgnoringCase(link, prefix);
            return core::text::percentDecode(link.substr(r->end));
        }
    }
    return std::nullopt;
}

Route outside(Route r, OutsideReason reason) {
    r.target = LinkTarget::Outside;
    r.reason = reason;
    return r;
}

}  // namespace

RouteContext routeContextForForum(const std::string& forumURL) {
    return routeContextFor(ZBCacheManager::sharedInstance(), forumURL);
}

RouteContext routeContextFor(ZBCacheManager& cache, const std::string& forumURL) {
    RouteContext ctx;
    ctx.forumURL = forumURL;
    ctx.makerWebHost = ZBContentParser::hosts().makerWebHost;
    if (forumURL.empty()) return ctx;
    ctx.flags = forumweb::forumSystemFlags(cache, forumURL);
    ctx.gotoPost = cache.LoadForumConfigStringForumURL("plugin_gotoPost", forumURL).boolValue() ||
                   cache.LoadForumConfigStringForumURL("plugin_gotoPost", forumweb::webBase(forumURL)).boolValue();
    ctx.forumTree = cache.LoadForumArrayLongTermKeyForumID(forumURL, kZBForumTreeCacheKey, Value("-1"));
    return ctx;
}

Route routeLink(std::string_view linkIn, const RouteContext& ctx) {
    Route r;
    r.link = NSStringZubrik::decodeXMLCharactersIn(Value(std::string(linkIn)));
    r.openerKind = UINavigationControllerZubrik::linkKind(r.link);
    const std::string& link = r.link;

    if (auto name = memberName(link, ctx.makerWebHost)) {
        r.target = LinkTarget::Member;
        r.memberName = *name;
        return r;
    }

    // The gate: the link begins with the forum's web base.
    const std::string base = forumweb::webBase(ctx.forumURL);
    if (base.empty() || link.empty()) return outside(r, OutsideReason::NotInForum);
    size_t relStart = base.size();
    if (ctx.baseAnyCase) {
        const auto at = core::text::findIgnoringCase(link, base);
        if (!at || at->begin != 0) return outside(r, OutsideReason::NotInForum);
        relStart = at->end;
    } else if (link.compare(0, base.size(), base) != 0) {
        return outside(r, OutsideReason::NotInForum);
    }
    if (ctx.unsupportedPagesOutside &&
        (core::text::containsIgnoringCase(link, "/content/") || core::text::containsIgnoringCase(link, "/blogs/")))
        return outside(r, OutsideReason::NotSupported);
    const std::string rel = link.substr(relStart);

    if ((r.attachmentID = attachmentID(rel)) != 0) {
        r.target = LinkTarget::Attachment;
        return r;
    }

    ForumSystem system = ctx.flags.system();
    if (ctx.fullPostViewer && (system == ForumSystem::Yuku || system == ForumSystem::ProBoards))
        system = ForumSystem::None;
    Found found = systemRules(system, link, rel, ctx);
    if (ctx.phpBBTopicAfterBaseOnly && system == ForumSystem::PhpBB) found.topic = idAfterPrefix(rel, "viewtopic.php?t=");
    r.topicID = found.topic;
    r.postID = found.post;
    if (!r.postID) r.postID = commonPostID(rel, ctx.fullPostViewer || ctx.looseCommonPostForm);
    if (!r.postID && !r.topicID) r.topicID = commonTopicID(rel);

    if (r.postID) {
        if (!ctx.gotoPost) return outside(r, OutsideReason::PostsNotOpened);
        r.target = LinkTarget::Post;
        return r;
    }
    if (r.topicID) {
        r.target = LinkTarget::Topic;
        return r;
    }
    r.forumID = systemForumID(system, rel);
    if (!r.forumID) r.forumID = ZBDataManager::subForumIdInURL(rel, "");
    if (r.forumID > 0) {
        r.forumNode = ZBDataManager::getForumInfoDictForumID(ctx.forumTree, r.forumID);
        if (r.forumNode.isDict()) {
            r.target = LinkTarget::Forum;
            return r;
        }
        return outside(r, OutsideReason::NoForumNode);
    }
    return outside(r, OutsideReason::Unknown);
}

core::Value topicOpenDict(const Route& route) { return Value{{"topic_id", std::to_string(route.topicID)}}; }

core::Value postOpenDict(const Route& route, bool readOnly) {
    return Value{{"post_id", std::to_string(route.postID)}, {"notification", readOnly}};
}

}  // namespace threadpage
