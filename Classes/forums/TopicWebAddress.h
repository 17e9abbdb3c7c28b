// The web page of a forum on its own site, for the topic list's "Open in
// Browser" entry: the names the forum screens use for the one address builder
// (services/ForumWebAddress.h), which also builds topic and post addresses.
#pragma once

#include "services/ForumWebAddress.h"

namespace forums {

using forumweb::ForumSystemFlags;
// The flags of the forum's stored configuration (under its full address).
using forumweb::forumSystemFlags;
// The address for the sub-forum, or nothing when no rule fits the system.
using forumweb::subforumWebAddress;

}  // namespace forums
