// Avatars of the list rows (the member lists, the saved accounts): one road
// for every avatar a row shows, whatever names the picture's address.
//
// A picture kept in the cache store (under the forum address and the picture
// address) shows at once. Otherwise the row shows the placeholder and the
// download waits in one bounded queue: at most four run at once, one per
// address (a second row of the same member waits for that download and takes
// what it left in the cache, the placeholder when it left nothing), and a
// free slot goes to the newest waiting request, the rows shown last. A
// request that takes a slot looks in the cache store again first: a picture
// kept after the first look (a download of the address that ended in
// between, another road's) shows without a download. A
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

namespace shell {

// An avatar view: says in view-tree dumps whether it shows the placeholder or
// a member's picture (with the picture's pixel size).
class AvatarView : public ui::ImageView {
public:
    explicit AvatarView(const ui::Rect& frame);
    void showPlaceholder();
    void showPicture(const gfx::Image& picture);
    bool showsPlaceholder() const { return placeholder_; }
    std::string describe() const override;

private:
    bool placeholder_ = true;
};

// The placeholder picture of avatars.
const gfx::Image& avatarPlaceholder();

// A picture at least 20 pixels wide and high (of the file's own size).
bool isUsableAvatar(const gfx::Image& picture);

class AvatarRoad {
public:
    static constexpr int kSlots = 4;
    static constexpr int kMinSide = 20;

    // Fetches the bytes of an address with the given Referer (any thread).
    using Fetch = std::function<core::Result<std::string>(const std::string& address, const std::string& referer)>;

    // `fetch` empty: the loaders' request (forum cookie on the forum's host).
    // `forumURL`: the forum whose cache store records keep the pictures of
    // show() (showForForum names its forum per picture).
    explicit AvatarRoad(std::string forumURL, Fetch fetch = {});
    ~AvatarRoad();
    AvatarRoad(const AvatarRoad&) = delete;
    AvatarRoad& operator=(const AvatarRoad&) = delete;

    // The picture of `address` into the view: from the cache store at once,
    // else the placeholder now and the picture when its download ends.
    // `referer`: the forum address for a record's own address, the
    // connector folder's for the avatar script. An empty address shows the
    // placeholder.
    void show(const std::string& address, const std::string& referer, const std::shared_ptr<AvatarView>& view);
    // The same for a picture of another forum (kept under that forum, sent
    // with that forum's address as the Referer).
    void showForForum(const std::string& forumURL, const std::string& address,
                      const std::shared_ptr<AvatarView>& view);
    // Waiting downloads are dropped; running ones end and store their picture.
    void cancel();

    const std::string& forumURL() const { return forumURL_; }
    int running() const;
    int waiting() const;

private:
    void showKept(const std::string& forum, const std::string& address, const std::string& referer,
                  const std::shared_ptr<AvatarView>& view);

    std::string forumURL_;
    Fetch fetch_;
    ZBDownloadGate gate_;
};

}  // namespace shell
