// Avatars of the member lists (who is online, the members who liked a post):
// the shell's avatar road (shell/AvatarRoad.h), whether the record names its
// own picture address (icon_url) or the forum's avatar script serves it by
// user id.
#pragma once

#include <memory>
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

// The avatars of one member list: the avatar road of the list's forum, which
// the list's rows ask and which stops when the list goes, and whether the
// forum serves avatars by user id.
class MemberListAvatars {
public:
    MemberListAvatars(const std::string& forumURL, MemberAvatars::Fetch fetch)
        : script_(forumHasAvatarScript(forumURL)), road_(std::make_shared<MemberAvatars>(forumURL, std::move(fetch))) {}
    ~MemberListAvatars() { road_->cancel(); }
    MemberListAvatars(const MemberListAvatars&) = delete;
    MemberListAvatars& operator=(const MemberListAvatars&) = delete;

    bool byUserID() const { return script_; }
    const std::shared_ptr<MemberAvatars>& road() const { return road_; }

private:
    const bool script_;
    const std::shared_ptr<MemberAvatars> road_;
};

}  // namespace members
