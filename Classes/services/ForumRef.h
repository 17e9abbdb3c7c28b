// The forum one operation talks to, bound once when the operation begins.
//
//   const ForumRef forum = ForumRef::current();       // on the main thread, at the start
//   auto topics = ZBDataManager::shared().callMethodWithParas(forum, "get_topic", params);
//   cache.SaveForumArrayForumURLKeyForumID(*topics, forum, "topics", fid);   // same forum, same account
//
// The current forum (ShellState) and its account in use change when the user
// enters another forum, leaves, or logs in. An operation that read them again
// at every step could send its call to one forum and keep the answer under
// another (a re-login retry, an upload, the unread poller); with a reference
// bound once, the call, its retry and the cache records all use the same
// forum address and account.
#pragma once

#include <string>
#include <string_view>

struct XMLRPCContext;

struct ForumRef {
    std::string url;      // the connector base address, ending with "/"; "" for none
    std::string account;  // the account in use when bound ("" for a guest)

    // The current forum with its account in use (connection_forumCurrentAccount
    // of the context's cache store; the shared stores by default).
    static ForumRef current();
    static ForumRef current(const XMLRPCContext& ctx);
    // The forum at `url` with its account in use.
    static ForumRef of(std::string_view url);
    static ForumRef of(std::string_view url, const XMLRPCContext& ctx);

    bool empty() const { return url.empty(); }
    // The owner key of the forum's cache records: "<url>/<account>".
    std::string ownerKey() const { return url + "/" + account; }

    bool operator==(const ForumRef& o) const { return url == o.url && account == o.account; }
    bool operator!=(const ForumRef& o) const { return !(*this == o); }
};
