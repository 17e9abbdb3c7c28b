/*
 * Brings the pictures of posts to list thumbnails and to a gallery, from cache files where they
 * exist and from the network otherwise. Requests made on the main thread first try the file cache;
 * a miss goes to the loader's gate, whose work downloads, decodes, reduces and writes the records.
 * Thumbnails then reach their view through the main queue, while gallery pictures are announced by
 * a notification that carries the loader's address and the caller's index. Both kinds of download
 * write files the other kind can read, so one fetch can serve a list and a gallery. The loader
 * must be owned by a shared_ptr, because its roads call shared_from_this.
 */
#include "content/ZBImageLoader.h"
#include "content/ContentStyles.h"

#include <cmath>
#include <mutex>

#include "core/Files.h"
#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "core/Worker.h"
#include "graphics/Pictures.h"
#include "services/UIImageZubrik.h"
#include "services/ZBDirManager.h"
#include "content/ZBIconLoader.h"
#include "toolkit/loading/KXResourceURL.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/style/UIViewKXCategory.h"
#include "ui/ImageView.h"

namespace {

// Guards gZBImageLoaderLogger, which may be replaced while a download on another thread is
// logging.
std::mutex gZBImageLoaderLogMutex;
ZBImageLoaderLog::Logger gZBImageLoaderLogger;

// One limit for thumbnails, prefetches and gallery pictures together: all of them submit under
// kind 0, the same kind that runningDownloads asks for.
constexpr int kZBImageLoaderSlots = 3;
constexpr int kZBImageLoaderMaxSide = 1024;
constexpr int kZBImageLoaderThumbSide = 154;
constexpr int kZBImageLoaderGallerySide = 100;

// The prefix keeps the copies of one address apart, since they share the hash. The .jpg ending
// says nothing of the content: thumbnails are written as PNG, and originals as whatever bytes were
// received.
std::string zbImageLoaderPath(const char* prefix, const std::string& url) {
    return ZBImageLoader::folder() + "/" + prefix + ZBLoaderSupport::fileNameHash(url) + ".jpg";
}

// The size rules read the file's own size, whatever size it was decoded to.
bool zbBothAbove(const gfx::Image& p, int side) {
    // Strict, unlike zbBothAtLeast: a picture of exactly 1024 by 1024 does not pass here for 1024
    // but does pass there. Both sides must qualify, so a 3000 by 500 strip passes neither.
    return p.sourcePixelWidth() > side && p.sourcePixelHeight() > side;
}
bool zbBothAtLeast(const gfx::Image& p, int side) {
    return p.sourcePixelWidth() >= side && p.sourcePixelHeight() >= side;
}

// What the roads decode downloads to: the list thumbnail's side, or the
// gallery's full size (a picture is reduced to it when both its sides reach it).
constexpr gfx::PixelSize kZBThumbnailTarget{kZBImageLoaderThumbSide, kZBImageLoaderThumbSide};
constexpr gfx::PixelSize kZBGalleryTarget{kZBImageLoaderMaxSide, kZBImageLoaderMaxSide};

// The gallery's full-size picture N of a decoded picture.
gfx::Image zbGalleryFullSize(const gfx::Image& picture) {
    // A 2048 by 1536 picture is reduced, while a 4000 by 600 strip is returned as it was passed
    // in, because its short side is under 1024.
    return zbBothAtLeast(picture, kZBImageLoaderMaxSide) ? ZBLoaderPictures::reduced(picture, kZBImageLoaderMaxSide)
                                                         : picture;
}

// A plain function so that it can also serve as the budget's PutPicture: a picture read again
// later gets the same content mode as the first time.
void zbPutThumbnail(ui::ImageView& view, const gfx::Image& picture) {
    ZBImageHandOver::setPicture(view, picture, kZBListThumbnailSize);
}

// The referer form is left to the caller because the roads differ: thumbnails ask for LowerCase,
// the gallery for AsIs.
ZBLoaderSupport::RequestRules zbImageLoaderRules(const ForumRef& forum, ZBLoaderSupport::RequestRules::Referer referer) {
    ZBLoaderSupport::RequestRules rules;
    rules.forumURL = forum.url;
    rules.referer = referer;
    return rules;
}

// The download of a post picture: the address as sent and, when that gives
// no picture, the caller's text unchanged once more.
struct ZBPictureDownload {
    // Stays false unless a usable picture was decoded; body and picture are filled only together
    // with it.
    bool ok = false;
    std::string body;
    gfx::Image picture;
};

ZBPictureDownload zbDownloadPicture(const std::string& url, const ZBLoaderSupport::RequestRules& rules,
                                    gfx::PixelSize target) {
    ZBPictureDownload result;
    // The second address is tried after any kind of failure of the first, including a body that
    // arrived but did not decode, such as an error page sent in place of a picture.
    for (const std::string& address : {ZBLoaderSupport::addressToSend(url), url}) {
        auto body = ZBLoaderSupport::download(address, rules);
        if (!body) continue;
        auto picture = ZBLoaderSupport::decodePicture(*body, target);
        if (picture && ZBLoaderSupport::isUsable(*picture)) {
            result.ok = true;
            // The untouched body is returned beside the picture because the picture may have been
            // decoded smaller, and the original and full-size files must hold what was received.
            result.body = std::move(*body);
            result.picture = std::move(*picture);
            return result;
        }
    }
    return result;
}

}  // namespace

namespace ZBImageLoaderLog {
void setLogger(Logger logger) {
    std::lock_guard lock(gZBImageLoaderLogMutex);
    gZBImageLoaderLogger = std::move(logger);
}
void log(const std::string& url, const core::Value& postInfo) {
    // The logger is copied under the lock and called outside it. Calling it with the mutex held
    // would deadlock a logger that calls setLogger, as std::mutex is not recursive.
    Logger logger;
    {
        std::lock_guard lock(gZBImageLoaderLogMutex);
        logger = gZBImageLoaderLogger;
    }
    if (logger) logger(url, postInfo);
    else ZBDirManager().logImageDownloadInAnotherThreadWithImageURLAndPostInfo(core::Value(url), postInfo);
}
}  // namespace ZBImageLoaderLog

namespace ZBLoaderPictures {
// Tries the picture table, then a PNG of that name, then a plain square in the style's
// missing-picture colour, so that a failed download still has something to show.
gfx::Image placeholder(const std::string& name, int side) {
    // The picture table's drawing, `side` pixels wide (its own proportions).
    if (auto entry = gfx::Pictures::entry(name); entry && entry->size.width > 0) {
        // The height follows the entry's proportions: an entry of 200 by 100 asked for at side 320
        // is drawn 320 by 160. The width check above keeps this division from dividing by zero.
        const gfx::Size size(side, std::round(side * entry->size.height / entry->size.width));
        if (auto drawn = gfx::Pictures::image(name, gfx::PictureRequest{size, 1, std::nullopt})) return *drawn;
    }
    gfx::Image image = UIImageZubrik::getImageWithFileNameAndExtention(name, "png");
    if (!image.isNull()) return image;
    return gfx::Image::filled(side, side, content::contentStyle().missingPicture);
}
gfx::Image reduced(const gfx::Image& picture, int side) { return UIImageZubrik::imageMaxSaveSize(picture, side); }
}  // namespace ZBLoaderPictures

// The forum is fixed at creation: a loader made here keeps sending requests with this forum's
// address even if the current forum changes afterwards.
std::shared_ptr<ZBImageLoader> ZBImageLoader::create() { return create(ForumRef::current()); }
std::shared_ptr<ZBImageLoader> ZBImageLoader::create(ForumRef forum) {
    return std::shared_ptr<ZBImageLoader>(new ZBImageLoader(std::move(forum)));
}
ZBImageLoader::ZBImageLoader(ForumRef forum) : forum_(std::move(forum)) {}
ZBImageLoader::~ZBImageLoader() = default;

std::string ZBImageLoader::folder() { return core::Paths::cache() + "/TempImage"; }
std::string ZBImageLoader::thumbnailPath(const std::string& url) { return zbImageLoaderPath("VTRF_small", url); }
std::string ZBImageLoader::fullSizePath(const std::string& url) { return zbImageLoaderPath("VTRF_", url); }
std::string ZBImageLoader::galleryThumbnailPath(const std::string& url) {
    return zbImageLoaderPath("VTRF_verySmall", url);
}
std::string ZBImageLoader::originalPath(const std::string& url) { return zbImageLoaderPath("VTRF_original", url); }

void ZBImageLoader::ThreadCancel() { gate_.cancel(); }
bool ZBImageLoader::isCancelled() const { return gate_.isCancelled(); }
int ZBImageLoader::runningDownloads() const { return gate_.running(0); }

// Callable from any thread. keptFor is the address whose thumbnail file can give the picture
// again; it stays empty for placeholders and the program's own pictures, which have no such file.
void ZBImageLoader::handOverThumbnail(const gfx::Image& picture, const std::weak_ptr<ui::ImageView>& view,
                                      bool wait, const std::string& keptFor) {
    std::weak_ptr<ZBImageLoader> self = weak_from_this();
    auto put = [self, view, picture, keptFor] {
        auto loader = self.lock();
        auto v = view.lock();
        // Checked when the closure runs, not when it is posted, because the loader may be
        // cancelled or either object destroyed in between. Only weak references are captured, so a
        // queued hand-over keeps neither alive.
        if (!loader || !v || loader->isCancelled()) return;
        UIViewKXCategory::removeAllSubviews(*v);
        zbPutThumbnail(*v, picture);
        // A thumbnail of the file cache may be let go and read again from it.
        if (!keptFor.empty())
            ZBImageHandOver::keepInBudget(*v, ZBImageHandOver::recordSource(thumbnailPath(keptFor), keptFor),
                                          zbPutThumbnail, ZBLoaderSupport::shownPixels(kZBListThumbnailSize));
    };
    // On the main thread the picture is put at once, so a cached thumbnail is already in the view
    // when the request returns.
    if (core::MainQueue::isMainThread()) put();
    else if (wait) core::MainQueue::shared().postAndWait(put);
    else core::MainQueue::shared().post(put, view);
}

// True means that the picture was found and handed over, so the caller has nothing more to do. A
// record that does not decode counts as a miss and leads to a new download.
bool ZBImageLoader::thumbnailFromCache(const std::string& url, const std::weak_ptr<ui::ImageView>& view) {
    auto bytes = ZBLoaderSupport::readRecord(thumbnailPath(url), url);
    if (!bytes) return false;
    auto picture = ZBLoaderSupport::decodePicture(*bytes, ZBLoaderSupport::shownPixels(kZBListThumbnailSize));
    if (!picture) return false;
    handOverThumbnail(*picture, view, false, url);
    return true;
}

void ZBImageLoader::getImageFromURLImageViewPostInfo(const std::string& url,
                                                     const std::shared_ptr<ui::ImageView>& view,
                                                     const core::Value& postInfo) {
    ZB_ASSERT_MAIN_THREAD();
    if (url.empty() || !view) return;
    std::weak_ptr<ui::ImageView> weakView = view;
    if (KXIsBundleURL(url)) {
        // A picture of the program (the placeholder of a linked image without
        // its picture): nothing to download.
        gfx::Image picture = KXURLCache::sharedCache().imageForURL(url);
        // No keptFor is passed: there is no cache record from which the budget could read this
        // picture again.
        handOverThumbnail(picture.isNull() ? ZBLoaderPictures::placeholder("brokenImage79x79", 79) : picture,
                          weakView, false);
        return;
    }
    if (thumbnailFromCache(url, weakView)) {
        ZBImageLoaderLog::log(url, postInfo);
        return;
    }
    thumbnailRoad(url, weakView, postInfo);
}

void ZBImageLoader::thumbnailRoad(const std::string& url, const std::weak_ptr<ui::ImageView>& view,
                                  const core::Value& postInfo) {
    const ZBDownloadGate::Rules rules{0, kZBImageLoaderSlots, true};
    // The strong reference held by the closures keeps the loader alive until its submitted work
    // has finished or been dropped.
    auto self = shared_from_this();
    auto kept = [self, url, view] { return self->thumbnailFromCache(url, view); };
    gate_.submit(url, rules, kept, ZBLoaderSupport::lookingFirst(kept, [self, url, view, postInfo] {
                     self->downloadThumbnail(url, view, postInfo);
                 }),
                 "image-thumb");
}

// Needs no loader object, only the forum, so a prefetch can run it without holding the loader. A
// null image means failure, and nothing has been written then, because the files are saved only
// after the copies could be made.
gfx::Image ZBImageLoader::fetchThumbnail(const std::string& url, const ForumRef& forum) {
    // Only the list thumbnail is made of the picture: it is decoded no larger
    // than that; the files keep the body as it came.
    ZBPictureDownload got = zbDownloadPicture(
        url, zbImageLoaderRules(forum, ZBLoaderSupport::RequestRules::Referer::LowerCase), kZBThumbnailTarget);
    if (!got.ok) return {};
    auto copies = thumbnailCopies(got.picture);
    if (!copies) return {};
    saveThumbnailCopies(url, got.body, *copies);
    return copies->thumbnail;
}

void ZBImageLoader::downloadThumbnail(const std::string& url, const std::weak_ptr<ui::ImageView>& view,
                                      const core::Value& postInfo) {
    gfx::Image shown = fetchThumbnail(url, forum_);
    std::string keptFor;
    // Must come before the placeholder replaces a null picture below; otherwise the placeholder
    // would be registered in the budget with a file that does not exist.
    if (!shown.isNull()) keptFor = url;
    // A failure shows the broken-image picture and stores nothing: the next
    // view of this address downloads again.
    if (shown.isNull()) shown = ZBLoaderPictures::placeholder("brokenImage79x79", 79);
    handOverThumbnail(shown, view, false, keptFor);
    ZBImageLoaderLog::log(url, postInfo);
}

// Reads the record for this address rather than only testing for a file, but does not decode it.
bool ZBImageLoader::thumbnailCached(const std::string& url) {
    return ZBLoaderSupport::readRecord(thumbnailPath(url), url).has_value();
}

// `done` gets true when the thumbnail file exists or was fetched, and false when the fetch failed.
// It is not called at all for an empty or bundle address, nor when the token is already cancelled
// on entry or as the download is about to start, so a caller must not count on an answer.
void ZBImageLoader::prefetchImageFromURL(const std::string& url, const core::CancelToken& token,
                                         std::weak_ptr<const void> owner, std::function<void(bool)> done) {
    ZB_ASSERT_MAIN_THREAD();
    // A picture of the program is never downloaded.
    if (url.empty() || KXIsBundleURL(url) || token.isCancelled()) return;
    // The answer goes to the main thread, for the owner only while it lives.
    auto answer = [owner, done = std::move(done)](bool stored) {
        if (!done) return;
        core::MainQueue::shared().post(
            [owner, done, stored] {
                if (owner.lock()) done(stored);
            },
            owner);
    };
    // Only the file's existence is tested, which spares the main thread from reading it.
    if (core::fileExists(thumbnailPath(url))) {
        answer(true);
        return;
    }
    ZBDownloadGate::Rules rules{0, kZBImageLoaderSlots, true};
    rules.background = true;
    rules.token = token;
    // The same address fetched meanwhile: its file answers, or (a failure)
    // this request downloads in its turn.
    auto kept = [url, answer] {
        if (!thumbnailCached(url)) return false;
        answer(true);
        return true;
    };
    // Captures a copy of the forum instead of the loader, so a waiting prefetch does not itself
    // extend the loader's life.
    gate_.submit(url, rules, kept, ZBLoaderSupport::lookingFirst(kept, [url, token, answer, forum = forum_] {
                     if (token.isCancelled()) return;
                     answer(!fetchThumbnail(url, forum).isNull());
                 }),
                 "image-ahead");
}

// Chooses the thumbnail and encodes it before anything is stored; nullopt means that there is
// nothing fit to keep or show.
std::optional<ZBImageLoader::ThumbnailCopies> ZBImageLoader::thumbnailCopies(const gfx::Image& picture) {
    if (picture.isNull()) return std::nullopt;
    // V, the picture reduced to 1024 when both sides pass it, is only needed
    // for its size unless it is the thumbnail itself: W comes straight from
    // the picture, in one reduction.
    const int w = picture.sourcePixelWidth(), h = picture.sourcePixelHeight();
    int vw = w, vh = h;
    const bool reduceV = zbBothAbove(picture, kZBImageLoaderMaxSide);
    if (reduceV) {
        // For 3000 by 2000 the ratio is 1.5, giving 1024 by 682; both exceed 154, so the thumbnail
        // is reduced to 154. For 1100 by 9000 the result is 125 by 1024; 125 does not exceed 154,
        // so the thumbnail is the picture reduced to 1024. A 600 by 100 picture skips this step
        // and is used unchanged. The height cannot be zero here, as both sides are above 1024.
        const double ratio = double(w) / h;
        vw = ratio > 1 ? kZBImageLoaderMaxSide : int(kZBImageLoaderMaxSide * ratio);
        vh = ratio > 1 ? int(kZBImageLoaderMaxSide / ratio) : kZBImageLoaderMaxSide;
    }
    gfx::Image thumb;
    if (vw > kZBImageLoaderThumbSide && vh > kZBImageLoaderThumbSide)
        thumb = ZBLoaderPictures::reduced(picture, kZBImageLoaderThumbSide);
    else
        thumb = reduceV ? ZBLoaderPictures::reduced(picture, kZBImageLoaderMaxSide) : picture;
    // One side under 1024 is enough: the 125 by 1024 strip passes by its width.
    if (!ZBLoaderSupport::isUsable(thumb) ||
        !(thumb.pixelWidth() < kZBImageLoaderMaxSide || thumb.pixelHeight() < kZBImageLoaderMaxSide))
        return std::nullopt;
    auto png = thumb.encodePNG();
    if (!png) return std::nullopt;
    return ThumbnailCopies{thumb, std::move(*png)};
}

void ZBImageLoader::saveThumbnailCopies(const std::string& url, const std::string& body,
                                        const ThumbnailCopies& copies) {
    // The full size is the original's bytes and the gallery thumbnail the list
    // thumbnail's: each pair is written once and given a second name.
    if (ZBLoaderSupport::writeRecord(originalPath(url), url, body))
        ZBLoaderSupport::copyRecord(originalPath(url), fullSizePath(url), url, body);
    if (ZBLoaderSupport::writeRecord(thumbnailPath(url), url, copies.thumbnailPNG))
        ZBLoaderSupport::copyRecord(thumbnailPath(url), galleryThumbnailPath(url), url, copies.thumbnailPNG);
}

// A null image stands for both a missing record and one that does not decode; callers treat either
// as a miss.
gfx::Image ZBImageLoader::galleryFromCache(const std::string& url, GalleryMode mode, const core::Value& postInfo) {
    ZBImageLoaderLog::log(url, postInfo);
    const std::string path = mode == GalleryMode::Full ? fullSizePath(url) : galleryThumbnailPath(url);
    auto bytes = ZBLoaderSupport::readRecord(path, url);
    if (!bytes) return {};
    // The full-size file holds the body as it came: the gallery's copy of it
    // is reduced as the road reduces it.
    if (mode == GalleryMode::Full) {
        auto picture = ZBLoaderSupport::decodePicture(*bytes, kZBGalleryTarget);
        return picture ? zbGalleryFullSize(*picture) : gfx::Image();
    }
    auto picture = ZBLoaderSupport::decodePicture(*bytes);
    return picture ? *picture : gfx::Image();
}

// Answers in one of two ways: a cached picture is returned directly and no notification follows,
// while a null result for a non-empty address means that the road has been started and a
// notification will bring the picture. An empty address gets neither.
gfx::Image ZBImageLoader::galleryImage(const std::string& url, int32_t index, GalleryMode mode,
                                       const core::Value& postInfo) {
    if (url.empty()) return {};
    gfx::Image cached = galleryFromCache(url, mode, postInfo);
    if (!cached.isNull()) return cached;
    galleryRoad(url, index, mode, postInfo);
    return {};
}

gfx::Image ZBImageLoader::getFullSizeImageFromURLIndexPostInfo(const std::string& url, int32_t index,
                                                               const core::Value& postInfo) {
    return galleryImage(url, index, GalleryMode::Full, postInfo);
}

gfx::Image ZBImageLoader::getGalleryThumbnailImageFromURLIndexPostInfo(const std::string& url, int32_t index,
                                                                       const core::Value& postInfo) {
    return galleryImage(url, index, GalleryMode::Thumbnail, postInfo);
}

// Looks only in the cache and never starts a download. The record exists once a thumbnail or
// gallery download of this address has written it, and it is decoded without a target size.
gfx::Image ZBImageLoader::getOriginalSizeImageFromCache(const std::string& url) {
    auto bytes = ZBLoaderSupport::readRecord(originalPath(url), url);
    if (!bytes) return {};
    auto picture = ZBLoaderSupport::decodePicture(*bytes);
    return picture ? *picture : gfx::Image();
}

namespace {
// The sender lets an observer tell one loader's pictures from another's, and the index tells it
// which gallery position the picture belongs to.
void zbPostGalleryPicture(const void* sender, bool full, const gfx::Image& picture, int32_t index) {
    core::Notification n;
    n.object = sender;
    n.name = full ? kZBLoadFullSizeImageSucceed : kZBLoadThumbnailImageSucceed;
    n.userInfo = core::Value({{"index", core::Value(int64_t(index))}});
    n.payload = picture;
    core::NotificationCenter::shared().post(n);
}
}  // namespace

// Used as an identity to compare with, not as a reference: it does not keep the loader alive.
const void* ZBImageLoader::notificationSender() const { return static_cast<const ZBImageLoader*>(this); }

void ZBImageLoader::galleryRoad(const std::string& url, int32_t index, GalleryMode mode, const core::Value& postInfo) {
    const ZBDownloadGate::Rules rules{0, kZBImageLoaderSlots, true};
    auto self = shared_from_this();
    // Posts the same notification as a download would, so a request answered by a file that
    // appeared meanwhile looks no different to its observer. Each request keeps its own mode and
    // index, and since a gallery download writes files for both modes, a full-size and a thumbnail
    // request for one address can share it.
    auto lookup = [self, url, index, mode, postInfo] {
        gfx::Image cached = self->galleryFromCache(url, mode, postInfo);
        if (cached.isNull()) return false;
        zbPostGalleryPicture(self->notificationSender(), mode == GalleryMode::Full, cached, index);
        return true;
    };
    gate_.submit(url, rules, lookup, ZBLoaderSupport::lookingFirst(lookup, [self, url, index, mode, postInfo] {
                     self->downloadGallery(url, index, mode, postInfo);
                 }),
                 mode == GalleryMode::Full ? "image-full" : "image-gallery");
}

// One download yields both sizes, whichever was asked for: n is the full-size picture and o the
// small one. The records are written before the notification goes out, so an observer that reads
// the cache in response finds them.
void ZBImageLoader::downloadGallery(const std::string& url, int32_t index, GalleryMode mode,
                                    const core::Value& postInfo) {
    ZBPictureDownload got =
        zbDownloadPicture(url, zbImageLoaderRules(forum_, ZBLoaderSupport::RequestRules::Referer::AsIs), kZBGalleryTarget);
    gfx::Image n, o;
    if (got.ok) {
        ZBLoaderSupport::writeRecord(originalPath(url), url, got.body);
        n = zbGalleryFullSize(got.picture);
        ZBLoaderSupport::writeRecord(fullSizePath(url), url, got.body);
        // The small picture is made from n: a 2000 by 1500 original becomes n at 1024 and then o
        // at 100, while a 300 by 80 picture is used unchanged for both, since 80 is under 100.
        o = zbBothAtLeast(n, kZBImageLoaderGallerySide) ? ZBLoaderPictures::reduced(n, kZBImageLoaderGallerySide) : n;
        if (auto jpeg = o.encodeJPEG(0.7)) ZBLoaderSupport::writeRecord(galleryThumbnailPath(url), url, *jpeg);
    } else {
        // The default picture is delivered but not stored.
        n = ZBLoaderPictures::placeholder("defaultImage", 320);
        o = zbBothAtLeast(n, kZBImageLoaderGallerySide) ? ZBLoaderPictures::reduced(n, kZBImageLoaderGallerySide) : n;
    }
    // Posted after a failure too, with the default picture, so that the gallery position is not
    // left waiting.
    zbPostGalleryPicture(notificationSender(), mode == GalleryMode::Full, mode == GalleryMode::Full ? n : o, index);
    ZBImageLoaderLog::log(url, postInfo);
}
