// Who the usage logs name: the current forum's directory id (its label
// without the "Forum-" prefix, empty when there is none), the account name
// signed in there and the user id stored for that account. No secret and no
// message text is part of it.
#pragma once

#include <string>

namespace shell {

struct UsageLogFacts {
    std::string directoryID, account, uid;
};

// Read on the main thread for the forum at `forumURL` (the current forum's
// label gives the directory id).
UsageLogFacts usageLogFacts(const std::string& forumURL);

}  // namespace shell
