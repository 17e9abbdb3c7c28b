// The loader of the pictures inside posts: list thumbnails for the post
// drawer, full-size pictures and gallery thumbnails for the photo gallery, and
// the copies of every picture kept as files in the caches folder "TempImage".
//
// Each screen that shows posts makes one loader and cancels it when it goes.
// Downloads run on workers of the road, at most three at a time per loader;
// further requests wait in the loader's line (no thread waits); a request for
// an address that the same loader is already fetching waits for that
// download's end and then takes the file it wrote. A download that fails
// (transport error, an answer other than 2xx, a body that is no picture)
// shows the placeholder but stores nothing, so the next request tries again.
//
// Public operations are called on the main thread. Views are touched on the
// main thread only, and only while they live; a worker never reads a view.
//
//
// A loader is bound to a forum when a screen makes it (create()). The forum's
// session cookie goes with a picture request only to the forum's own place, the
// rule of the forum's calls (XMLRPCConnection::isForumPlace), in
// ZBLoaderSupport::requestHeaders; the wider domain test
// (ZBDataManager::isURLInForumDomain) only decides where links open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "content/ZBContentDrawer.h"
#include "content/ZBDownloadGate.h"
#include "content/ZBPhotoFullScreenController.h"
#include "core/Value.h"
#include "graphics/Image.h"
#include "services/ForumRef.h"

namespace ui {
class ImageView;
}

// Notifications posted (on the download thread, the loader as sender) when a gallery
// picture arrives. userInfo: {"index": the caller's index}; the picture is the
// notification's payload, a gfx::Image.
inline constexpr const char* kZBLoadFullSizeImageSucceed = "LOAD_FULL_SIZE_IMAGE_SUCCEED";
inline constexpr const char* kZBLoadThumbnailImageSucceed = "LOAD_THUMBNAIL_IMAGE_SUCCEED";

// The side (points) a list thumbnail is shown at.
inline constexpr double kZBListThumbnailSize = 77;

// The loader is the post drawer's picture source and the gallery's.
class ZBImageLoader : public ZBContentImageSource,
                      public ZBGalleryImageSource,
                      public std::enable_shared_from_this<ZBImageLoader> {
public:
    // A loader for the screen that makes it: the forum is bound here (the
    // current forum when none is named), so that every request of the loader
    // names that forum's address and takes that forum's cookie rule, even
    // once another forum is entered.
    static std::shared_ptr<ZBImageLoader> create();
    static std::shared_ptr<ZBImageLoader> create(ForumRef forum);
    const ForumRef& forum() const { return forum_; }
    ~ZBImageLoader() override;

    // The list thumbnail of `url` into `view`: at once from the file cache, or
    // later from a download. An empty address does nothing. `postInfo` (the
    // post's ids, or nothing) only goes to the download log.
    void getImageFromURLImageViewPostInfo(const std::string& url, const std::shared_ptr<ui::ImageView>& view,
                                          const core::Value& postInfo) override;
    // Fills the file cache with the list thumbnail of `url` (and its copies)
    // without a view, for a picture about to be shown: the same gate (its
    // three slots, one download per address, the cancel), request, caps and
    // copies as a view's request. A prefetch takes a slot only when no view's
    // request of this loader waits for one, and is dropped before it
    // downloads once `token` is cancelled. Nothing is shown or logged: the
    // view that shows the picture later takes it from the file and logs it
    // then. `done` (may be empty) runs on the main thread with whether the
    // file is there, only while `owner` lives. A failure stores nothing.
    void prefetchImageFromURL(const std::string& url, const core::CancelToken& token,
                              std::weak_ptr<const void> owner = {}, std::function<void(bool stored)> done = {});
    // The full-size picture when cached; otherwise the null image, and the
    // picture arrives as kZBLoadFullSizeImageSucceed with `index`.
    gfx::Image getFullSizeImageFromURLIndexPostInfo(const std::string& url, int32_t index,
                                                    const core::Value& postInfo) override;
    // The same for the gallery thumbnail (kZBLoadThumbnailImageSucceed).
    gfx::Image getGalleryThumbnailImageFromURLIndexPostInfo(const std::string& url, int32_t index,
                                                            const core::Value& postInfo) override;
    // The picture of the original copy as downloaded; never downloads.
    gfx::Image getOriginalSizeImageFromCache(const std::string& url) override;
    // Final: waiting requests end without downloading and list thumbnails are
    // no longer handed to views.
    void ThreadCancel() override;
    bool isCancelled() const;
    // The sender of the gallery notifications: this loader.
    const void* notificationSender() const override;

    // The files of one address (absolute paths under the caches folder).
    static std::string thumbnailPath(const std::string& url);
    static std::string fullSizePath(const std::string& url);
    static std::string galleryThumbnailPath(const std::string& url);
    static std::string originalPath(const std::string& url);
    // The caches folder "TempImage" of every loader's files.
    static std::string folder();

    // Downloads running now (tests, diagnostics).
    int runningDownloads() const;

    // The list thumbnail of a downloaded picture: reduced to a longer side of
    // 154 when both sides of the picture (itself first reduced to 1024 when
    // both sides pass 1024) are above 154, with its PNG; nothing when it is
    // unusable (no side above 1, or no side below 1024).
    struct ThumbnailCopies {
        gfx::Image thumbnail;
        core::Bytes thumbnailPNG;
    };
    static std::optional<ThumbnailCopies> thumbnailCopies(const gfx::Image& picture);
    // Writes the four copies of a list-thumbnail download: the original and the
    // full size (the body as received), the list and gallery thumbnails (PNG).
    static void saveThumbnailCopies(const std::string& url, const std::string& body, const ThumbnailCopies& copies);

private:
    explicit ZBImageLoader(ForumRef forum);
    enum class GalleryMode { Full, Thumbnail };
    void thumbnailRoad(const std::string& url, const std::weak_ptr<ui::ImageView>& view, const core::Value& postInfo);
    // The cached gallery picture, or the null image while galleryRoad fetches it.
    gfx::Image galleryImage(const std::string& url, int32_t index, GalleryMode mode, const core::Value& postInfo);
    void galleryRoad(const std::string& url, int32_t index, GalleryMode mode, const core::Value& postInfo);
    // The downloads themselves, on a worker with a slot of the gate.
    void downloadThumbnail(const std::string& url, const std::weak_ptr<ui::ImageView>& view,
                           const core::Value& postInfo);
    // Downloads the picture and writes its copies: the list thumbnail, or
    // the null image when the download gave no usable picture.
    static gfx::Image fetchThumbnail(const std::string& url, const ForumRef& forum);
    static bool thumbnailCached(const std::string& url);
    void downloadGallery(const std::string& url, int32_t index, GalleryMode mode, const core::Value& postInfo);
    bool thumbnailFromCache(const std::string& url, const std::weak_ptr<ui::ImageView>& view);
    gfx::Image galleryFromCache(const std::string& url, GalleryMode mode, const core::Value& postInfo);
    // `keptFor`: the address whose thumbnail file the picture came from or
    // was written to (it is then kept in the budget of decoded pictures).
    void handOverThumbnail(const gfx::Image& picture, const std::weak_ptr<ui::ImageView>& view, bool wait,
                           const std::string& keptFor = {});

    const ForumRef forum_;
    ZBDownloadGate gate_;
};

namespace ZBImageLoaderLog {
// Where each picture shown is reported with its post (the directory's
// download log by default; tests put a recorder here). Any thread.
using Logger = std::function<void(const std::string& url, const core::Value& postInfo)>;
void setLogger(Logger logger);
void log(const std::string& url, const core::Value& postInfo);
}  // namespace ZBImageLoaderLog

namespace ZBLoaderPictures {
// The application's placeholder pictures ("brokenImage79x79", "defaultImage",
// "avatar50x50", "subForumIcon"): the picture table's picture drawn `side`
// pixels wide, or a plain grey square of `side` pixels when it cannot be had.
gfx::Image placeholder(const std::string& name, int side);
// A picture reduced so that its longer side is `side` (aspect kept).
gfx::Image reduced(const gfx::Image& picture, int side);
}  // namespace ZBLoaderPictures
