#include "content/ZBIconLoader.h"
#include "content/ContentStyles.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

#include "content/ZBImageLoader.h"
#include "core/Files.h"
#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "core/Text.h"
#include "core/Worker.h"
#include "crypto/Crypto.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/XMLRPCRequest.h"
#include "services/ZBCacheManager.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/style/UIViewKXCategory.h"
#include "ui/Button.h"
#include "ui/ImageView.h"

namespace {

constexpr int kZBIconAvatarKind = 0;
constexpr int kZBIconForumKind = 1;
constexpr int kZBIconSlots = 2;
constexpr int kZBLogoSlots = 4;
constexpr int kZBLogoMaxSide = 1024;
constexpr double kZBLogoShownSize = 77;
constexpr double kZBButtonAvatarSide = 50;

ZBLoaderSupport::RequestRules zbIconRules(const std::string& forumURL) {
    ZBLoaderSupport::RequestRules rules;
    rules.forumURL = forumURL;
    rules.referer = ZBLoaderSupport::RequestRules::Referer::AsIs;
    return rules;
}

// The picture of a download decoded at `target`, or the null image for a
// failure; the body is kept as it came.
gfx::Image zbIconDownload(const std::string& address, const ZBLoaderSupport::RequestRules& rules, std::string& body,
                          gfx::PixelSize target) {
    auto got = ZBLoaderSupport::download(address, rules);
    if (!got) return {};
    auto picture = ZBLoaderSupport::decodePicture(*got, target);
    if (!picture || !ZBLoaderSupport::isUsable(*picture)) return {};
    body = std::move(*got);
    return *picture;
}

// The larger side of a view, the size an avatar is shown at.
double zbLargerSide(const ui::View& view) { return std::max(view.width(), view.height()); }

}  // namespace

namespace ZBImageHandOver {
void applyContentMode(ui::View& view, const gfx::Image& picture, double size) {
    const gfx::Size s = picture.size();
    if (s.width < size && s.height < size) {
        view.setContentMode(gfx::ContentMode::Center);
        view.setClipsToBounds(false);
    } else {
        view.setContentMode(gfx::ContentMode::AspectFill);
        view.setClipsToBounds(true);
    }
}
void setPicture(ui::ImageView& view, const gfx::Image& picture, double size) {
    ZB_ASSERT_MAIN_THREAD();
    view.setBackgroundColor(content::contentStyle().pictureBackground);
    applyContentMode(view, picture, size);
    view.setImage(picture);
}
bool setPictureFromBytes(std::string_view bytes, ui::ImageView& view, std::optional<double> size) {
    auto picture = ZBLoaderSupport::decodePicture(bytes, ZBLoaderSupport::shownPixels(zbLargerSide(view)));
    if (!picture) return false;
    view.setImage(*picture);
    if (size) applyContentMode(view, *picture, *size);
    return true;
}
void keepInBudget(ui::ImageView& view, PictureSource source, PutPicture put, gfx::PixelSize target) {
    view.keepPicturesInBudget([source = std::move(source), put = std::move(put), target](ui::ImageView& v) {
        showFromSource(v, source, put, target);
    });
}
bool showFromSource(ui::ImageView& view, const PictureSource& source, const PutPicture& put, gfx::PixelSize target) {
    ZB_ASSERT_MAIN_THREAD();
    auto bytes = source ? source() : std::nullopt;
    if (!bytes) return false;
    auto picture = ZBLoaderSupport::decodePicture(*bytes, target);
    if (!picture) return false;
    put(view, *picture);
    keepInBudget(view, source, put, target);
    return true;
}
PictureSource recordSource(const std::string& path, const std::string& url) {
    return [path, url] { return ZBLoaderSupport::readRecord(path, url); };
}
}  // namespace ZBImageHandOver

// ---- ZBIconLoader --------------------------------------------------------------------------

std::shared_ptr<ZBIconLoader> ZBIconLoader::initWithURLString(const std::string& forumURL) {
    return std::shared_ptr<ZBIconLoader>(new ZBIconLoader(forumURL));
}

ZBIconLoader::ZBIconLoader(std::string forumURL) : forumURL_(std::move(forumURL)) {
    if (!forumURL_.empty()) {
        const core::Value account =
            ZBCacheManager::sharedInstance().LoadForumConfigStringForumURL(kZBCurrentAccountKey, forumURL_);
        if (account.isString()) currentLoginUser_ = account.str();
    }
}
ZBIconLoader::~ZBIconLoader() = default;

void ZBIconLoader::ThreadCancel() { gate_.cancel(); }
bool ZBIconLoader::isCancelled() const { return gate_.isCancelled(); }
int ZBIconLoader::runningDownloads(int kind) const { return gate_.running(kind); }

std::string ZBIconLoader::avatarPath(const std::string& url) {
    return ZBImageLoader::folder() + "/VTRF_avator" + ZBLoaderSupport::fileNameHash(NSStringZubrik::md5(url)) + ".jpg";
}

std::string ZBIconLoader::accountPicturePath(const std::string& forumURL, const std::string& userName) {
    return core::Paths::cache() + "/Account/VTRF_account_" +
           ZBLoaderSupport::fileNameHash(NSStringZubrik::md5(forumURL + core::text::lowercase(userName))) + ".png";
}

std::optional<std::string> ZBIconLoader::readAccountPicture(const std::string& forumURL, const std::string& userName) {
    return ZBLoaderSupport::readRecord(accountPicturePath(forumURL, userName),
                                       forumURL + core::text::lowercase(userName));
}

void ZBIconLoader::removeIconWithUrl(const std::string& url) { (void)core::removeFile(avatarPath(url)); }

namespace {
// The account pictures handed to be written and not yet written, by file.
// `files` is held across a write so that writes of one file run in the order
// they were handed; `lock` only guards the table and is never held while a
// file is read or written (the main thread takes it).
struct ZBAccountWrites {
    std::mutex files;
    std::mutex lock;
    uint64_t next = 0;
    struct Pending {
        uint64_t turn = 0;
        std::string bytes;
    };
    std::map<std::string, Pending> pending;
};
ZBAccountWrites& zbAccountWrites() {
    static ZBAccountWrites* const writes = new ZBAccountWrites;
    return *writes;
}

// Writes the picture handed as `turn` unless a later one was handed for the
// same file, or the file already holds these bytes (rows of the signed-in
// user show the same avatar again and again).
void zbWriteAccountPicture(const std::string& path, const std::string& key, uint64_t turn) {
    ZBAccountWrites& writes = zbAccountWrites();
    std::lock_guard<std::mutex> holdFile(writes.files);
    std::string bytes;
    {
        std::lock_guard<std::mutex> hold(writes.lock);
        auto it = writes.pending.find(path);
        if (it == writes.pending.end() || it->second.turn != turn) return;
        bytes = std::move(it->second.bytes);
        writes.pending.erase(it);
    }
    if (ZBLoaderSupport::readRecord(path, key) == bytes) return;
    if (!ZBLoaderSupport::writeRecord(path, key, bytes))
        core::logEdgeFailure("account picture", "the picture could not be written");
}
}  // namespace

void ZBIconLoader::saveAccountPicture(const gfx::Image& picture, const std::string& bytes,
                                      const std::string& userName) {
    if (!ZBLoaderSupport::isUsable(picture) || currentLoginUser_.empty() || userName.empty()) return;
    if (core::text::lowercase(currentLoginUser_) != core::text::lowercase(userName)) return;
    const std::string path = accountPicturePath(forumURL_, userName);
    const std::string key = forumURL_ + core::text::lowercase(userName);
    ZBAccountWrites& writes = zbAccountWrites();
    uint64_t turn = 0;
    {
        std::lock_guard<std::mutex> hold(writes.lock);
        auto& pending = writes.pending[path];
        // The same picture already on its way: one write does for both.
        if (pending.turn != 0 && pending.bytes == bytes) return;
        turn = pending.turn = ++writes.next;
        pending.bytes = bytes;
    }
    // Avatars shown from their file are shown on the main thread: the file
    // write (with its flush to the disk) goes to a worker there, or is done
    // at once when no worker can start.
    if (core::MainQueue::isMainThread() &&
        core::runInBackground([path, key, turn] { zbWriteAccountPicture(path, key, turn); }, "account-picture").ok())
        return;
    zbWriteAccountPicture(path, key, turn);
}

namespace {
// Shows an avatar in an image view or a button, on the main thread. An image
// view takes the larger side of its frame as the size and keeps the picture
// in the budget of decoded pictures (read again from the avatar file when the
// budget took it); a button takes the picture for its normal state (reduced
// to 50 when it came from the file).
void zbShowAvatar(const std::weak_ptr<ui::View>& view, const std::weak_ptr<ZBIconLoader>& loader,
                  const gfx::Image& picture, bool fromFile, const std::string& url, gfx::PixelSize target) {
    auto show = [view, loader, picture, fromFile, url, target] {
        auto v = view.lock();
        if (!v) return;
        if (auto* imageView = dynamic_cast<ui::ImageView*>(v.get())) {
            auto l = loader.lock();
            if (!l || l->isCancelled()) return;
            auto put = [](ui::ImageView& shown, const gfx::Image& p) {
                ZBImageHandOver::setPicture(shown, p, zbLargerSide(shown));
            };
            put(*imageView, picture);
            ZBImageHandOver::keepInBudget(
                *imageView, ZBImageHandOver::recordSource(ZBIconLoader::avatarPath(url), url), put, target);
        } else if (auto* button = dynamic_cast<ui::Button*>(v.get())) {
            button->setImage(fromFile ? ZBLoaderPictures::reduced(picture, int(kZBButtonAvatarSide)) : picture);
        }
    };
    if (core::MainQueue::isMainThread()) show();
    else core::MainQueue::shared().post(show, view);
}
}  // namespace

namespace {
// Avatars decoded from their files stay in the toolkit's memory table of
// pictures (charged to the budget of decoded pictures, emptied by a memory
// warning), so that rows made again as a list scrolls show theirs without
// decoding it again. The key is the file's content and the size decoded at:
// a file written anew for the same address never meets the old picture.
std::string zbKeptAvatarKey(const std::string& bytes, gfx::PixelSize target) {
    return "avatar:" + crypto::md5Hex(bytes) + ":" + std::to_string(target.width) + "x" +
           std::to_string(target.height);
}
core::Result<gfx::Image> zbDecodeAvatar(const std::string& bytes, gfx::PixelSize target) {
    const std::string key = zbKeptAvatarKey(bytes, target);
    gfx::Image kept = KXURLCache::sharedCache().imageForURL(key, false);
    if (!kept.isNull()) return kept;
    auto picture = ZBLoaderSupport::decodePicture(bytes, target);
    if (picture) KXURLCache::sharedCache().storeImage(*picture, key);
    return picture;
}
}  // namespace

bool ZBIconLoader::avatarFromCache(const std::string& url, const std::weak_ptr<ui::View>& view,
                                   const std::string& userName, gfx::PixelSize target) {
    auto bytes = ZBLoaderSupport::readRecord(avatarPath(url), url);
    if (!bytes) return false;
    auto picture = zbDecodeAvatar(*bytes, target);
    if (!picture) return false;
    zbShowAvatar(view, weak_from_this(), *picture, true, url, target);
    saveAccountPicture(*picture, *bytes, userName);
    return true;
}

void ZBIconLoader::getIconFromURLIconViewIconURL(const std::string& userName, const std::shared_ptr<ui::View>& view,
                                                 const std::string& url) {
    ZB_ASSERT_MAIN_THREAD();
    if (url.empty()) return;
    std::weak_ptr<ui::View> weakView = view;
    // Decoded at the size the view shows it: the worker never reads the view.
    const gfx::PixelSize target = view ? ZBLoaderSupport::shownPixels(zbLargerSide(*view)) : gfx::PixelSize{};
    if (avatarFromCache(url, weakView, userName, target)) return;
    if (userName.empty()) return;
    avatarRoad(userName, weakView, url, target);
}

void ZBIconLoader::avatarRoad(const std::string& userName, const std::weak_ptr<ui::View>& view,
                              const std::string& url, gfx::PixelSize target) {
    const ZBDownloadGate::Rules rules{kZBIconAvatarKind, kZBIconSlots, true};
    auto self = shared_from_this();
    auto kept = [self, url, view, userName, target] { return self->avatarFromCache(url, view, userName, target); };
    gate_.submit(url, rules, kept, ZBLoaderSupport::lookingFirst(kept, [self, userName, view, url, target] {
                     self->downloadAvatar(userName, view, url, target);
                 }),
                 "avatar");
}

void ZBIconLoader::downloadAvatar(const std::string& userName, const std::weak_ptr<ui::View>& view,
                                  const std::string& url, gfx::PixelSize target) {
    std::string body;
    const gfx::Image picture =
        zbIconDownload(ZBLoaderSupport::addressToSend(url), zbIconRules(forumURL_), body, target);
    if (!picture.isNull()) {
        // The file first: the view reads it again should the budget take the picture.
        ZBLoaderSupport::writeRecord(avatarPath(url), url, body);
        zbShowAvatar(view, weak_from_this(), picture, false, url, target);
        saveAccountPicture(picture, body, userName);
    }
    // A failure leaves the view as it was and stores nothing, so the next
    // view of this avatar downloads again.
}

void ZBIconLoader::getSubForumIconFromNetwork(const std::string& /*forumName*/,
                                              const std::weak_ptr<ui::ImageView>& view, const std::string& url,
                                              double size) {
    if (url.empty()) return;
    std::weak_ptr<ui::ImageView> weakView = view;
    const std::string forumURL = forumURL_;
    auto announce = [url, weakView, forumURL] {
        core::MainQueue::shared().postUnowned([url, weakView, forumURL] {
            core::Notification n;
            n.name = kZBGetForumLogoOk;
            n.payload = ZBForumIconLoaded{url, weakView, forumURL};
            core::NotificationCenter::shared().post(n);
        });
    };
    const ZBDownloadGate::Rules rules{kZBIconForumKind, kZBIconSlots, true};
    auto lookup = [forumURL, url, announce] {
        if (!ZBCacheManager::sharedInstance().LoadIconIconURL(forumURL, url)) return false;
        announce();
        return true;
    };
    auto self = shared_from_this();
    gate_.submit(
        url, rules, lookup,
        ZBLoaderSupport::lookingFirst(lookup, [self, forumURL, url, weakView, size, announce] {
            std::string body;
            const gfx::PixelSize target = ZBLoaderSupport::shownPixels(size);
            const gfx::Image picture =
                zbIconDownload(ZBLoaderSupport::addressToSend(url), zbIconRules(self->forumURL_), body, target);
            const bool downloaded = !picture.isNull();
            // The file first: the view reads it again should the budget take the picture.
            // A failed write costs a download the next time the icon shows.
            if (downloaded && !ZBCacheManager::sharedInstance().SaveIconIconDataIconURL(forumURL, body, url))
                core::logEdgeFailure("forum icon", "the icon could not be kept in the cache store");
            const gfx::Image shown = downloaded ? picture : ZBLoaderPictures::placeholder("subForumIcon", 40);
            core::MainQueue::shared().post(
                [weakView, shown, size, downloaded, forumURL, url, target] {
                    auto v = weakView.lock();
                    if (!v) return;
                    auto put = [size](ui::ImageView& iconView, const gfx::Image& p) {
                        ZBImageHandOver::applyContentMode(iconView, p, size);
                        iconView.setImage(p);
                    };
                    put(*v, shown);
                    if (!downloaded) return;
                    ZBImageHandOver::keepInBudget(
                        *v, [forumURL, url] { return ZBCacheManager::sharedInstance().LoadIconIconURL(forumURL, url); },
                        put, target);
                },
                weakView);
            if (downloaded) announce();
        }),
        "forum-icon");
}

// ---- ZBLogoLoader --------------------------------------------------------------------------

std::shared_ptr<ZBLogoLoader> ZBLogoLoader::create() { return std::shared_ptr<ZBLogoLoader>(new ZBLogoLoader()); }
ZBLogoLoader::~ZBLogoLoader() = default;
int ZBLogoLoader::runningDownloads() const { return gate_.running(0); }

std::string ZBLogoLoader::logoPath(const std::string& url) {
    return core::Paths::cache() + "/Logo/VTRF_logoImage_" + ZBLoaderSupport::fileNameHash(url) + ".png";
}

namespace {
void zbPutLogo(ui::ImageView& view, const gfx::Image& picture) {
    ZBImageHandOver::setPicture(view, picture, kZBLogoShownSize);
}
}  // namespace

bool ZBLogoLoader::logoFromCache(const std::string& url, const std::weak_ptr<ui::ImageView>& view,
                                 gfx::PixelSize target) {
    auto bytes = ZBLoaderSupport::readRecord(logoPath(url), url);
    if (!bytes) return false;
    auto picture = ZBLoaderSupport::decodePicture(*bytes, target);
    if (!picture) return false;
    auto show = [view, p = *picture, url, target] {
        auto v = view.lock();
        if (!v) return;
        zbPutLogo(*v, p);
        ZBImageHandOver::keepInBudget(*v, ZBImageHandOver::recordSource(logoPath(url), url), zbPutLogo, target);
    };
    if (core::MainQueue::isMainThread()) show();
    else core::MainQueue::shared().post(show, view);
    return true;
}

void ZBLogoLoader::getLogoFromURLImageViewRefresh(const std::string& url, const std::shared_ptr<ui::ImageView>& view,
                                                  bool refresh) {
    ZB_ASSERT_MAIN_THREAD();
    if (url.empty()) return;
    std::weak_ptr<ui::ImageView> weakView = view;
    const gfx::PixelSize target = view ? ZBLoaderSupport::shownPixels(zbLargerSide(*view)) : gfx::PixelSize{};
    if (!refresh && logoFromCache(url, weakView, target)) return;
    logoRoad(url, weakView, target, refresh);
}

void ZBLogoLoader::logoRoad(const std::string& url, const std::weak_ptr<ui::ImageView>& view,
                            gfx::PixelSize target, bool refresh) {
    const ZBDownloadGate::Rules rules{0, kZBLogoSlots, false};
    auto self = shared_from_this();
    auto kept = [self, url, view, target] { return self->logoFromCache(url, view, target); };
    // A refresh downloads the logo even when its file exists.
    std::function<void()> download = [url, view, target] { downloadLogo(url, view, target); };
    gate_.submit(url, rules, kept, refresh ? download : ZBLoaderSupport::lookingFirst(kept, download), "logo");
}

void ZBLogoLoader::downloadLogo(const std::string& url, const std::weak_ptr<ui::ImageView>& view,
                                gfx::PixelSize target) {
    ZBLoaderSupport::RequestRules requestRules;
    requestRules.sendCookie = false;
    requestRules.referer = ZBLoaderSupport::RequestRules::Referer::None;
    std::string body;
    const gfx::Image picture = zbIconDownload(url, requestRules, body, target);
    // Judged by the file's own size, whatever size it was decoded to.
    const bool usable = !picture.isNull() && (picture.sourcePixelWidth() < kZBLogoMaxSide ||
                                              picture.sourcePixelHeight() < kZBLogoMaxSide);
    // The file keeps the logo as it came; only the picture shown is decoded smaller.
    if (usable) ZBLoaderSupport::writeRecord(logoPath(url), url, body);
    core::MainQueue::shared().post(
        [view, picture, usable, url, target] {
            auto v = view.lock();
            if (!v) return;
            if (usable) {
                zbPutLogo(*v, picture);
                ZBImageHandOver::keepInBudget(*v, ZBImageHandOver::recordSource(logoPath(url), url), zbPutLogo,
                                              target);
            } else {
                UIViewKXCategory::removeAllSubviews(*v);
                v->setImage(gfx::Image());
            }
        },
        view);
}
