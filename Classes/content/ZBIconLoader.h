// Avatars and sub-forum icons (ZBIconLoader, one per screen) and forum logos
// (ZBLogoLoader, one for the process).
//
// Avatars are kept as files in the caches folder "TempImage"; the signed-in
// user's avatar is also kept as the account picture in "Account"; sub-forum
// icons are kept as cache-store records; logos as files in "Logo". A failed
// download stores nothing, so the next view tries again. Public operations are
// called on the main thread; views are touched on the main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "content/ZBDownloadGate.h"

namespace ui {
class View;
class ImageView;
}

// Posted on the main thread by the sub-forum icon road once the icon's record
// is written; the payload is a ZBForumIconLoaded.
inline constexpr const char* kZBGetForumLogoOk = "get forum logo ok";

struct ZBForumIconLoaded {
    std::string url;                    // the icon address as the caller gave it
    std::weak_ptr<ui::ImageView> view;  // the view that asked for it
    std::string forumURL{};             // the forum whose record holds it (the loader's)
};

class ZBIconLoader : public std::enable_shared_from_this<ZBIconLoader> {
public:
    // `forumURL`: the forum connector base address; the forum's current
    // account name is read once, here.
    static std::shared_ptr<ZBIconLoader> initWithURLString(const std::string& forumURL);
    ~ZBIconLoader();

    // The avatar of `url` into `view` (an image view or a button): from the
    // avatar file at once, or from a download. An empty address, or no user
    // name, downloads nothing.
    void getIconFromURLIconViewIconURL(const std::string& userName, const std::shared_ptr<ui::View>& view,
                                       const std::string& url);
    // The sub-forum icon road, asked by a list screen after its own record
    // lookup missed (any thread; nothing waits): the download runs on a worker
    // of the road when the loader has a slot, stores the record (the
    // placeholder is shown for a failure but not stored) and posts
    // kZBGetForumLogoOk on the main thread.
    void getSubForumIconFromNetwork(const std::string& forumName, const std::weak_ptr<ui::ImageView>& view,
                                    const std::string& url, double size);
    // Deletes the avatar file of the address.
    void removeIconWithUrl(const std::string& url);
    void ThreadCancel();
    bool isCancelled() const;

    const std::string& forumURL() const { return forumURL_; }
    static std::string avatarPath(const std::string& url);
    static std::string accountPicturePath(const std::string& forumURL, const std::string& userName);
    // The account picture's bytes, or nothing.
    static std::optional<std::string> readAccountPicture(const std::string& forumURL, const std::string& userName);
    int runningDownloads(int kind) const;  // 0 avatars, 1 sub-forum icons

private:
    explicit ZBIconLoader(std::string forumURL);
    void avatarRoad(const std::string& userName, const std::weak_ptr<ui::View>& view, const std::string& url,
                    gfx::PixelSize target);
    void downloadAvatar(const std::string& userName, const std::weak_ptr<ui::View>& view, const std::string& url,
                        gfx::PixelSize target);
    bool avatarFromCache(const std::string& url, const std::weak_ptr<ui::View>& view, const std::string& userName,
                         gfx::PixelSize target);
    void saveAccountPicture(const gfx::Image& picture, const std::string& bytes, const std::string& userName);

    std::string forumURL_;
    std::string currentLoginUser_;
    ZBDownloadGate gate_;
};

class ZBLogoLoader : public std::enable_shared_from_this<ZBLogoLoader> {
public:
    static std::shared_ptr<ZBLogoLoader> create();
    ~ZBLogoLoader();

    // The logo of `url` into `view`: without `refresh` from the logo file when
    // there is one; otherwise downloaded (at most four at once).
    void getLogoFromURLImageViewRefresh(const std::string& url, const std::shared_ptr<ui::ImageView>& view,
                                        bool refresh);
    static std::string logoPath(const std::string& url);
    int runningDownloads() const;

private:
    ZBLogoLoader() = default;
    void logoRoad(const std::string& url, const std::weak_ptr<ui::ImageView>& view, gfx::PixelSize target,
                  bool refresh);
    static void downloadLogo(const std::string& url, const std::weak_ptr<ui::ImageView>& view, gfx::PixelSize target);
    bool logoFromCache(const std::string& url, const std::weak_ptr<ui::ImageView>& view, gfx::PixelSize target);

    ZBDownloadGate gate_;
};

// Puts a picture into an image view as the loaders do (main thread): a
// picture smaller than `size` in both sides is centred without clipping; any
// other is scaled to fill with its aspect kept and clipped. The background
// becomes white.
namespace ZBImageHandOver {
void setPicture(ui::ImageView& view, const gfx::Image& picture, double size);
// Only the content-mode rule of setPicture.
void applyContentMode(ui::View& view, const gfx::Image& picture, double size);
// Decodes outside bytes (with the loaders' caps, at the size the view shows
// them) into the view, with the content-mode rule when a size is given. Bytes
// that do not decode leave the view as it was and answer false.
bool setPictureFromBytes(std::string_view bytes, ui::ImageView& view, std::optional<double> size = std::nullopt);

// Pictures kept in the budget of decoded pictures (ui/PictureBudget.h): a
// view out of a window may be asked to let its picture go; it then reads the
// bytes again from where they are kept (a cache file or record) and decodes
// them as it enters a window again.
//
// The bytes of a picture as a cache keeps them (nothing when they are gone).
using PictureSource = std::function<std::optional<std::string>()>;
// How a decoded picture is put into the view (main thread).
using PutPicture = std::function<void(ui::ImageView&, const gfx::Image&)>;
// Keeps what `put` has just put into the view in the budget.
void keepInBudget(ui::ImageView& view, PictureSource source, PutPicture put, gfx::PixelSize target);
// Reads the source, decodes it at `target`, puts it and keeps it in the
// budget. False (the view as it was) when there are no bytes or no picture.
bool showFromSource(ui::ImageView& view, const PictureSource& source, const PutPicture& put, gfx::PixelSize target);
// The source of a loader's cache file (a record written for `url`).
PictureSource recordSource(const std::string& path, const std::string& url);
}
