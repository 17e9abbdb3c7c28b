/*
 * Builds a forum's avatar addresses from a stored folder setting, and reads from the cached forum
 * configuration whether the avatar script is supported.
 */
#include "members/MemberAvatars.h"

#include "core/Settings.h"
#include "core/Text.h"
#include "services/ConnectorPath.h"
#include "services/ZBCacheManager.h"

namespace members {

std::string connectorFolderAddress(const std::string& forumURL) {
    const core::Value folder = core::Settings::shared().valueForKey("VTRS_hasPlexoDir:" + forumURL);
    // A missing or non-string setting passes an empty name to ConnectorPath::folder; the closing
    // slash lets callers append a file name directly.
    return forumURL + ConnectorPath::folder(folder.isString() ? folder.str() : std::string()) + "/";
}

std::string avatarScriptAddress(const std::string& forumURL, const std::string& userID) {
    // Encoding keeps an "&" in the id from starting another query parameter.
    return connectorFolderAddress(forumURL) + "avatar.php?user_id=" + core::text::percentEncode(userID);
}

bool forumHasAvatarScript(const std::string& forumURL) {
    return ZBCacheManager::sharedInstance()
        .LoadForumConfigStringForumURL("plugin_forumSupportAvatarPHP:%@", forumURL)
        .boolValue();
}

}  // namespace members
