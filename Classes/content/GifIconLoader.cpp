#include "content/GifIconLoader.h"
#include "content/ContentStyles.h"

#include <optional>

#include "core/MainQueue.h"
#include "core/Worker.h"
#include "services/ZBCacheManager.h"
#include "ui/ImageView.h"

namespace {
constexpr int kZBGifIconSlots = 2;
// Pixels per point of the stored frames: sharp on double-density screens.
constexpr double kZBGifIconScale = 2.0;
}  // namespace

namespace GifIconLoaderView {
void setIconGifImage(ui::ImageView& view, const ZBGifFrames& frames, double size) {
    ZB_ASSERT_MAIN_THREAD();
    if (frames.frames.empty()) return;
    const gfx::Image& first = frames.frames.front();
    view.setImage(first);
    if (size < first.size().width || size < first.size().height) {
        view.setContentMode(gfx::ContentMode::AspectFill);
        view.setClipsToBounds(true);
    } else {
        view.setContentMode(gfx::ContentMode::Center);
        view.setClipsToBounds(false);
    }
    view.setAnimationImages(frames.frames);
    view.setAnimationDuration(frames.duration);
    view.setBackgroundColor(content::contentStyle().pictureBackground);
    view.startAnimating();
}
}  // namespace GifIconLoaderView

std::shared_ptr<GifIconLoader> GifIconLoader::initWithURLString(const std::string& forumURL) {
    return std::shared_ptr<GifIconLoader>(new GifIconLoader(forumURL));
}
GifIconLoader::GifIconLoader(std::string forumURL) : forumURL_(std::move(forumURL)) {}
GifIconLoader::~GifIconLoader() = default;

void GifIconLoader::ThreadCancel() { gate_.cancel(); }
bool GifIconLoader::isCancelled() const { return gate_.isCancelled(); }
int GifIconLoader::runningDownloads() const { return gate_.running(0); }

namespace {
// The frames of the stored animation of `url`, or nothing.
std::optional<ZBGifFrames> zbStoredGifIcon(const std::string& url, const std::string& forumURL) {
    auto record = ZBCacheManager::sharedInstance().LoadUserGifIconForumURL(url, forumURL);
    if (!record || record->frames.empty()) return std::nullopt;
    ZBGifFrames frames;
    frames.frames = record->frames;
    frames.duration = record->duration;
    frames.delays.assign(frames.frames.size(), record->duration / double(frames.frames.size()));
    return frames;
}

// Shows the frames and keeps them in the budget of decoded pictures: when the
// budget took them, they are read again from the stored animation.
void zbShowGifIcon(ui::ImageView& view, const ZBGifFrames& frames, const std::string& url,
                   const std::string& forumURL) {
    GifIconLoaderView::setIconGifImage(view, frames, kZBGifIconSize);
    view.keepPicturesInBudget([url, forumURL](ui::ImageView& v) {
        if (auto stored = zbStoredGifIcon(url, forumURL)) zbShowGifIcon(v, *stored, url, forumURL);
    });
}

void zbHandOverGifIcon(const std::weak_ptr<ui::ImageView>& view, ZBGifFrames frames, const std::string& url,
                       const std::string& forumURL) {
    auto put = [view, frames = std::move(frames), url, forumURL] {
        if (auto v = view.lock()) zbShowGifIcon(*v, frames, url, forumURL);
    };
    if (core::MainQueue::isMainThread()) put();
    else core::MainQueue::shared().post(put, view);
}
}  // namespace

bool GifIconLoader::gifFromCache(const std::string& url, const std::weak_ptr<ui::ImageView>& view, bool /*wait*/) {
    auto frames = zbStoredGifIcon(url, forumURL_);
    if (!frames) return false;
    zbHandOverGifIcon(view, std::move(*frames), url, forumURL_);
    return true;
}

void GifIconLoader::getIconGifFromURLIconViewIconGifURL(const std::string& userName,
                                                        const std::shared_ptr<ui::ImageView>& view,
                                                        const std::string& url) {
    ZB_ASSERT_MAIN_THREAD();
    if (url.empty() || !view) return;
    std::weak_ptr<ui::ImageView> weakView = view;
    if (gifFromCache(url, weakView, false)) return;
    if (userName.empty()) return;
    gifRoad(weakView, url);
}

void GifIconLoader::gifRoad(const std::weak_ptr<ui::ImageView>& view, const std::string& url) {
    const ZBDownloadGate::Rules rules{0, kZBGifIconSlots, true};
    auto self = shared_from_this();
    auto kept = [self, url, view] { return self->gifFromCache(url, view, true); };
    gate_.submit(url, rules, kept,
                 ZBLoaderSupport::lookingFirst(kept, [self, view, url] { self->downloadGif(view, url); }),
                 "gif-avatar");
}

void GifIconLoader::downloadGif(const std::weak_ptr<ui::ImageView>& view, const std::string& url) {
    ZBLoaderSupport::RequestRules requestRules;
    requestRules.forumURL = forumURL_;
    requestRules.referer = ZBLoaderSupport::RequestRules::Referer::AsIs;
    auto body = ZBLoaderSupport::download(ZBLoaderSupport::addressToSend(url), requestRules);
    // Frames are decoded here, on the worker, already scaled to the size they
    // are shown at; a body that is no picture gives up at once.
    std::optional<ZBGifFrames> frames;
    if (body) {
        auto decoded = AnimatedGifDecoding::decodeFrames(*body, gfx::Size(kZBGifIconSize, kZBGifIconSize),
                                                         kZBGifIconScale, true);
        if (decoded && !decoded->frames.empty()) frames = std::move(*decoded);
    }
    if (frames) {
        // Stored first: the view reads the animation again should the budget take it.
        // A failed write costs a download the next time the avatar shows.
        if (!ZBCacheManager::sharedInstance().SaveUserGifIconImagesGifURLForumURLWithDuration(
                frames->frames, url, forumURL_, float(frames->duration)))
            core::logEdgeFailure("animated avatar", "the frames could not be kept in the cache store");
        zbHandOverGifIcon(view, *frames, url, forumURL_);
    }
}
