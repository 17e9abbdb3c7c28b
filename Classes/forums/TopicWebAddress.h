// The web page of a forum on its own site, by forum system (vBulletin 3 and
// 4, IP.Board, phpBB, SMF, XenForo, MyBB), for the topic list's "Open in
// Safari" entry. The name and id are percent-encoded where an address cannot
// hold them.
#pragma once

#include <optional>
#include <string>

namespace forums {

struct ForumSystemFlags {
    bool vb = false, vb3 = false, ip = false, pb = false, oldSmf = false, smf = false, xenForo = false, mb = false;
};

// The flags of the forum's stored configuration (under its full address).
ForumSystemFlags forumSystemFlags(const std::string& forumURL);

// The address for the sub-forum, or nothing when no rule fits the system.
// `forumURL` loses a trailing "plugins/kurmatsel/".
std::optional<std::string> subforumWebAddress(const std::string& forumURL, const std::string& forumID,
                                              const std::string& forumName, const ForumSystemFlags& flags);

}  // namespace forums
