/*
 * Binds a forum address to its account in use. The shorter overloads all end in the last one,
 * which looks the account up for the very address it stores.
 */
#include "services/ForumRef.h"

#include "services/ShellState.h"
#include "services/XMLRPCConnection.h"
#include "services/XMLRPCRequest.h"

ForumRef ForumRef::current() { return current(XMLRPCContext{}); }

ForumRef ForumRef::current(const XMLRPCContext& ctx) { return of(ShellState::currentForumURL(), ctx); }

ForumRef ForumRef::of(std::string_view url) { return of(url, XMLRPCContext{}); }

ForumRef ForumRef::of(std::string_view url, const XMLRPCContext& ctx) {
    ForumRef ref;
    ref.url = std::string(url);
    ref.account = XMLRPCConnection::currentAccount(ctx, url);
    return ref;
}
