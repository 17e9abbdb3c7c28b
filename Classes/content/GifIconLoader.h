// Animated GIF avatars, shown in place of ZBIconLoader's still avatars when
// animated avatars are switched on. One loader per screen, for the forum the
// screen shows; stored animations are cache-store records of that forum.
//
// The GIF is downloaded and decoded on a worker; the frames, scaled to the
// size they are shown at, are handed to the view on the main thread. A body
// that is no picture gives up at once and stores nothing.
#pragma once

#include <memory>
#include <string>

#include "content/AnimatedGif.h"
#include "content/ZBDownloadGate.h"

namespace ui {
class ImageView;
}

// The side (points) animated avatars are shown at.
inline constexpr double kZBGifIconSize = 50;

class GifIconLoader : public std::enable_shared_from_this<GifIconLoader> {
public:
    static std::shared_ptr<GifIconLoader> initWithURLString(const std::string& forumURL);
    ~GifIconLoader();

    // The animated avatar of `url` into `view`: from the stored record at
    // once, or downloaded. An empty address or no user name: nothing.
    void getIconGifFromURLIconViewIconGifURL(const std::string& userName, const std::shared_ptr<ui::ImageView>& view,
                                             const std::string& url);
    void ThreadCancel();
    bool isCancelled() const;
    const std::string& forumURL() const { return forumURL_; }
    int runningDownloads() const;

private:
    explicit GifIconLoader(std::string forumURL);
    void gifRoad(const std::weak_ptr<ui::ImageView>& view, const std::string& url);
    void downloadGif(const std::weak_ptr<ui::ImageView>& view, const std::string& url);
    bool gifFromCache(const std::string& url, const std::weak_ptr<ui::ImageView>& view, bool wait);

    std::string forumURL_;
    ZBDownloadGate gate_;
};

namespace GifIconLoaderView {
// The hand-over (main thread): the first frame becomes the picture, centred
// without clipping when it fits in `size`, else scaled to fill and clipped;
// the frames animate with their duration on a white background.
void setIconGifImage(ui::ImageView& view, const ZBGifFrames& frames, double size);
}
