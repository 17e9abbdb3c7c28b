#include "content/ZBIconLoader.h"

#include "content/ZBImageLoader.h"
#include "core/Files.h"
#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "core/Text.h"
#include "core/Worker.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/XMLRPCRequest.h"
#include "services/ZBCacheManager.h"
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

// The picture of a download, or the null image for a failure.
gfx::Image zbIconDownload(const std::string& address, const ZBLoaderSupport::RequestRules& rules, std::string& body) {
    auto got = ZBLoaderSupport::download(address, rules);
    if (!got) return {};
    auto picture = ZBLoaderSupport::decodePicture(*got);
    if (!picture || !ZBLoaderSupport::isUsable(*picture)) return {};
    body = std::move(*got);
    return *picture;
}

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
    view.setBackgroundColor(gfx::Color::white());
    applyContentMode(view, picture, size);
    view.setImage(picture);
}
bool setPictureFromBytes(std::string_view bytes, ui::ImageView& view, std::optional<double> size) {
    auto picture = ZBLoaderSupport::decodePicture(bytes);
    if (!picture) return false;
    view.setImage(*picture);
    if (size) applyContentMode(view, *picture, *size);
    return true;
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

void ZBIconLoader::saveAccountPicture(const gfx::Image& picture, const std::string& bytes,
                                      const std::string& userName) {
    if (!ZBLoaderSupport::isUsable(picture) || currentLoginUser_.empty() || userName.empty()) return;
    if (core::text::lowercase(currentLoginUser_) != core::text::lowercase(userName)) return;
    ZBLoaderSupport::writeRecord(accountPicturePath(forumURL_, userName), forumURL_ + core::text::lowercase(userName),
                                 bytes);
}

namespace {
// Shows an avatar in an image view or a button, on the main thread. An image
// view takes the larger side of its frame as the size; a button takes the
// picture for its normal state (reduced to 50 when it came from the file).
void zbShowAvatar(const std::weak_ptr<ui::View>& view, const std::weak_ptr<ZBIconLoader>& loader,
                  const gfx::Image& picture, bool fromFile) {
    auto show = [view, loader, picture, fromFile] {
        auto v = view.lock();
        if (!v) return;
        if (auto* imageView = dynamic_cast<ui::ImageView*>(v.get())) {
            auto l = loader.lock();
            if (!l || l->isCancelled()) return;
            ZBImageHandOver::setPicture(*imageView, picture, std::max(v->width(), v->height()));
        } else if (auto* button = dynamic_cast<ui::Button*>(v.get())) {
            button->setImage(fromFile ? ZBLoaderPictures::reduced(picture, int(kZBButtonAvatarSide)) : picture);
        }
    };
    if (core::MainQueue::isMainThread()) show();
    else core::MainQueue::shared().post(show, view);
}
}  // namespace

bool ZBIconLoader::avatarFromCache(const std::string& url, const std::weak_ptr<ui::View>& view,
                                   const std::string& userName) {
    auto bytes = ZBLoaderSupport::readRecord(avatarPath(url), url);
    if (!bytes) return false;
    auto picture = ZBLoaderSupport::decodePicture(*bytes);
    if (!picture) return false;
    zbShowAvatar(view, weak_from_this(), *picture, true);
    saveAccountPicture(*picture, *bytes, userName);
    return true;
}

void ZBIconLoader::getIconFromURLIconViewIconURL(const std::string& userName, const std::shared_ptr<ui::View>& view,
                                                 const std::string& url) {
    ZB_ASSERT_MAIN_THREAD();
    if (url.empty()) return;
    std::weak_ptr<ui::View> weakView = view;
    if (avatarFromCache(url, weakView, userName)) return;
    if (userName.empty()) return;
    avatarRoad(userName, weakView, url);
}

void ZBIconLoader::avatarRoad(const std::string& userName, const std::weak_ptr<ui::View>& view,
                              const std::string& url) {
    const ZBDownloadGate::Rules rules{kZBIconAvatarKind, kZBIconSlots, true};
    auto self = shared_from_this();
    gate_.submit(
        url, rules, [self, url, view, userName] { return self->avatarFromCache(url, view, userName); },
        [self, userName, view, url] { self->downloadAvatar(userName, view, url); }, "avatar");
}

void ZBIconLoader::downloadAvatar(const std::string& userName, const std::weak_ptr<ui::View>& view,
                                  const std::string& url) {
    std::string body;
    const gfx::Image picture = zbIconDownload(ZBLoaderSupport::addressToSend(url), zbIconRules(forumURL_), body);
    if (!picture.isNull()) {
        zbShowAvatar(view, weak_from_this(), picture, false);
        ZBLoaderSupport::writeRecord(avatarPath(url), url, body);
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
    auto announce = [url, weakView] {
        core::MainQueue::shared().postUnowned([url, weakView] {
            core::Notification n;
            n.name = kZBGetForumLogoOk;
            n.payload = ZBForumIconLoaded{url, weakView};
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
        [self, forumURL, url, weakView, size, announce] {
            std::string body;
            const gfx::Image picture =
                zbIconDownload(ZBLoaderSupport::addressToSend(url), zbIconRules(self->forumURL_), body);
            const gfx::Image shown = picture.isNull() ? ZBLoaderPictures::placeholder("subForumIcon", 40) : picture;
            core::MainQueue::shared().post(
                [weakView, shown, size] {
                    if (auto v = weakView.lock()) {
                        ZBImageHandOver::applyContentMode(*v, shown, size);
                        v->setImage(shown);
                    }
                },
                weakView);
            if (!picture.isNull()) {
                // A failed write costs a download the next time the icon shows.
                if (!ZBCacheManager::sharedInstance().SaveIconIconDataIconURL(forumURL, body, url))
                    core::logEdgeFailure("forum icon", "the icon could not be kept in the cache store");
                announce();
            }
        },
        "forum-icon");
}

// ---- ZBLogoLoader --------------------------------------------------------------------------

std::shared_ptr<ZBLogoLoader> ZBLogoLoader::create() { return std::shared_ptr<ZBLogoLoader>(new ZBLogoLoader()); }
ZBLogoLoader::~ZBLogoLoader() = default;
int ZBLogoLoader::runningDownloads() const { return gate_.running(0); }

std::string ZBLogoLoader::logoPath(const std::string& url) {
    return core::Paths::cache() + "/Logo/VTRF_logoImage_" + ZBLoaderSupport::fileNameHash(url) + ".png";
}

bool ZBLogoLoader::logoFromCache(const std::string& url, const std::weak_ptr<ui::ImageView>& view, bool /*wait*/) {
    auto bytes = ZBLoaderSupport::readRecord(logoPath(url), url);
    if (!bytes) return false;
    auto picture = ZBLoaderSupport::decodePicture(*bytes);
    if (!picture) return false;
    auto show = [view, p = *picture] {
        if (auto v = view.lock()) ZBImageHandOver::setPicture(*v, p, kZBLogoShownSize);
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
    if (!refresh && logoFromCache(url, weakView, false)) return;
    logoRoad(url, weakView);
}

void ZBLogoLoader::logoRoad(const std::string& url, const std::weak_ptr<ui::ImageView>& view) {
    const ZBDownloadGate::Rules rules{0, kZBLogoSlots, false};
    auto self = shared_from_this();
    gate_.submit(
        url, rules, [self, url, view] { return self->logoFromCache(url, view, true); },
        [url, view] { downloadLogo(url, view); }, "logo");
}

void ZBLogoLoader::downloadLogo(const std::string& url, const std::weak_ptr<ui::ImageView>& view) {
    ZBLoaderSupport::RequestRules requestRules;
    requestRules.sendCookie = false;
    requestRules.referer = ZBLoaderSupport::RequestRules::Referer::None;
    std::string body;
    const gfx::Image picture = zbIconDownload(url, requestRules, body);
    const bool usable = !picture.isNull() &&
                        (picture.pixelWidth() < kZBLogoMaxSide || picture.pixelHeight() < kZBLogoMaxSide);
    auto png = usable ? picture.encodePNG() : core::Result<core::Bytes>(core::Error("gfx.image", 7, "unusable"));
    core::MainQueue::shared().post(
        [view, picture, ok = bool(png)] {
            auto v = view.lock();
            if (!v) return;
            if (ok) {
                ZBImageHandOver::setPicture(*v, picture, kZBLogoShownSize);
            } else {
                UIViewKXCategory::removeAllSubviews(*v);
                v->setImage(gfx::Image());
            }
        },
        view);
    if (png) ZBLoaderSupport::writeRecord(logoPath(url), url, *png);
}
