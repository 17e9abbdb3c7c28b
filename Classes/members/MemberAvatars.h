// Avatars of the member lists (who is online, the members who liked a post):
// the shell's avatar road (shell/AvatarRoad.h), whether the record names its
// own picture address (icon_url) or the forum's avatar script serves it by
// user id.
#pragma once

#include <string>

#include "shell/AvatarRoad.h"

namespace members {

using MemberAvatarView = shell::AvatarView;
using MemberAvatars = shell::AvatarRoad;
using shell::avatarPlaceholder;
using shell::isUsableAvatar;

// The connector folder's address of a forum: the forum address, the folder
// (VTRS_hasPlexoDir: followed by the forum address, else "plexo") and "/".
std::string connectorFolderAddress(const std::string& forumURL);
// The avatar script's address for a user id (percent-encoded): the folder's
// address followed by "avatar.php?user_id=" and the id.
std::string avatarScriptAddress(const std::string& forumURL, const std::string& userID);
// Whether the forum serves avatars by user id (plugin_forumSupportAvatarPHP:%@).
bool forumHasAvatarScript(const std::string& forumURL);

}  // namespace members
