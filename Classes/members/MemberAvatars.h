// Avatars of the member lists (who is online, the members who liked a post):
// one road for every avatar a row shows, whether the record names its own
// picture address (icon_url) or the forum's avatar script serves it by user id.
//
// A picture kept in the cache store (under the forum address and the picture
// address) shows at once. Otherwise the row shows the placeholder and the
// download waits in one bounded queue: at most four run at once, one per
// address (a second row of the same member waits for that download and takes
// what it left in the cache, the placeholder when it left nothing), and a
// free slot goes to the newest waiting request, the rows shown last. A
// picture smaller than 20 × 20 pixels, an answer that is no picture and a
// failed download show the placeholder and store nothing.
//
// Public operations run on the main thread; downloads on workers of the road;
// pictures are put into views on the main thread while the view lives.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "content/ZBDownloadGate.h"
#include "core/Error.h"
#include "graphics/Image.h"
#include "ui/ImageView.h"

namespace members {

// An avatar view: says in view-tree dumps whether it shows the placeholder or
// a member's picture (with the picture's pixel size).
class MemberAvatarView : public ui::ImageView {
public:
    explicit MemberAvatarView(const ui::Rect& frame);
    void showPlaceholder();
    void showPicture(const gfx::Image& picture);
    bool showsPlaceholder() const { return placeholder_; }
    std::string describe() const override;

private:
    bool placeholder_ = true;
};

// The placeholder picture of member avatars.
const gfx::Image& avatarPlaceholder();

// A picture at least 20 pixels wide and high (of the file's own size).
bool isUsableAvatar(const gfx::Image& picture);

// The connector folder's address of a forum: the forum address, the folder
// (VTRS_hasPlexoDir: followed by the forum address, else "plexo") and "/".
std::string connectorFolderAddress(const std::string& forumURL);
// The avatar script's address for a user id (percent-encoded): the folder's
// address followed by "avatar.php?user_id=" and the id.
std::string avatarScriptAddress(const std::string& forumURL, const std::string& userID);
// Whether the forum serves avatars by user id (plugin_forumSupportAvatarPHP:%@).
bool forumHasAvatarScript(const std::string& forumURL);

class MemberAvatars {
public:
    static constexpr int kSlots = 4;
    static constexpr int kMinSide = 20;

    // Fetches the bytes of an address with the given Referer (any thread).
    using Fetch = std::function<core::Result<std::string>(const std::string& address, const std::string& referer)>;

    // `fetch` empty: the loaders' request (forum cookie on the forum's host).
    explicit MemberAvatars(std::string forumURL, Fetch fetch = {});
    ~MemberAvatars();
    MemberAvatars(const MemberAvatars&) = delete;
    MemberAvatars& operator=(const MemberAvatars&) = delete;

    // The picture of `address` into the view: from the cache store at once,
    // else the placeholder now and the picture when its download ends.
    // `referer`: the forum address for a record's own address, the
    // connector folder's for the avatar script. An empty address shows the
    // placeholder.
    void show(const std::string& address, const std::string& referer, const std::shared_ptr<MemberAvatarView>& view);
    // Waiting downloads are dropped; running ones end and store their picture.
    void cancel();

    const std::string& forumURL() const { return forumURL_; }
    int running() const;
    int waiting() const;

private:
    std::string forumURL_;
    Fetch fetch_;
    ZBDownloadGate gate_;
};

}  // namespace members
