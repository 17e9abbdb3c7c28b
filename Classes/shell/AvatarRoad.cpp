#include "shell/AvatarRoad.h"

#include "content/ZBImageLoader.h"
#include "core/MainQueue.h"
#include "core/Worker.h"
#include "services/ZBCacheManager.h"

namespace shell {

namespace {

constexpr double kAvatarShownSide = 50;

// Reads the cache store's picture of the address, when one is kept and usable.
std::optional<gfx::Image> cachedAvatar(const std::string& forumURL, const std::string& address,
                                       gfx::PixelSize target) {
    auto bytes = ZBCacheManager::sharedInstance().LoadIconIconURL(forumURL, address);
    if (!bytes) return std::nullopt;
    auto picture = ZBLoaderSupport::decodePicture(*bytes, target);
    if (!picture || !isUsableAvatar(*picture)) return std::nullopt;
    return *picture;
}

// Puts the picture (or, with none, the placeholder) into the view on the
// main thread while it lives.
void putAvatar(const std::weak_ptr<AvatarView>& view, std::optional<gfx::Image> picture) {
    auto put = [view, picture = std::move(picture)] {
        auto v = view.lock();
        if (!v) return;
        if (picture) v->showPicture(*picture);
        else v->showPlaceholder();
    };
    if (core::MainQueue::isMainThread()) put();
    else core::MainQueue::shared().post(put, view);
}

}  // namespace

AvatarView::AvatarView(const ui::Rect& frame) : ui::ImageView(frame) {
    setContentMode(gfx::ContentMode::AspectFill);
    setClipsToBounds(true);
    showPlaceholder();
}

void AvatarView::showPlaceholder() {
    placeholder_ = true;
    setImage(avatarPlaceholder());
}

void AvatarView::showPicture(const gfx::Image& picture) {
    placeholder_ = false;
    setBackgroundColor(gfx::Color::clear());
    setImage(picture);
}

std::string AvatarView::describe() const {
    if (placeholder_) return ui::ImageView::describe() + " avatar=placeholder";
    return ui::ImageView::describe() + " avatar=" + std::to_string(image().sourcePixelWidth()) + "x" +
           std::to_string(image().sourcePixelHeight());
}

const gfx::Image& avatarPlaceholder() {
    static const gfx::Image placeholder = ZBLoaderPictures::placeholder("avatar50x50", 50);
    return placeholder;
}

bool isUsableAvatar(const gfx::Image& picture) {
    return !picture.isNull() && picture.sourcePixelWidth() >= AvatarRoad::kMinSide &&
           picture.sourcePixelHeight() >= AvatarRoad::kMinSide;
}

AvatarRoad::AvatarRoad(std::string forumURL, Fetch fetch)
    : forumURL_(std::move(forumURL)), fetch_(std::move(fetch)) {
    if (!fetch_) {
        // The referer is the forum's address or its connector folder's: the
        // forum's host either way, for the cookie rule too.
        fetch_ = [](const std::string& address, const std::string& referer) {
            ZBLoaderSupport::RequestRules rules;
            rules.forumURL = referer;
            rules.referer = ZBLoaderSupport::RequestRules::Referer::AsIs;
            return ZBLoaderSupport::download(ZBLoaderSupport::addressToSend(address), rules);
        };
    }
}

AvatarRoad::~AvatarRoad() { gate_.cancel(); }

void AvatarRoad::cancel() { gate_.cancel(); }
int AvatarRoad::running() const { return gate_.running(0); }
int AvatarRoad::waiting() const { return gate_.waiting(); }

void AvatarRoad::show(const std::string& address, const std::string& referer,
                      const std::shared_ptr<AvatarView>& view) {
    showKept(forumURL_, address, referer, view);
}

void AvatarRoad::showForForum(const std::string& forumURL, const std::string& address,
                              const std::shared_ptr<AvatarView>& view) {
    showKept(forumURL, address, forumURL, view);
}

void AvatarRoad::showKept(const std::string& forum, const std::string& address, const std::string& referer,
                          const std::shared_ptr<AvatarView>& view) {
    ZB_ASSERT_MAIN_THREAD();
    if (!view) return;
    if (address.empty()) {
        view->showPlaceholder();
        return;
    }
    const gfx::PixelSize target = ZBLoaderSupport::shownPixels(kAvatarShownSide);
    if (auto picture = cachedAvatar(forum, address, target)) {
        view->showPicture(*picture);
        return;
    }
    view->showPlaceholder();
    std::weak_ptr<AvatarView> weak = view;
    const Fetch fetch = fetch_;
    const ZBDownloadGate::Rules rules{0, kSlots, true, true};
    // What the cache store keeps of the address, into the view: looked at
    // again when the request takes its slot.
    auto kept = [forum, address, weak, target] {
        auto picture = cachedAvatar(forum, address, target);
        if (!picture) return false;
        putAvatar(weak, std::move(picture));
        return true;
    };
    gate_.submit(
        address, rules,
        // After the download of the same address ended: what it kept, or the
        // placeholder; never a second download of that address.
        [kept, weak] {
            if (!kept()) putAvatar(weak, std::nullopt);
            return true;
        },
        ZBLoaderSupport::lookingFirst(kept, [forum, address, referer, weak, target, fetch] {
            std::optional<gfx::Image> shown;
            auto bytes = fetch(address, referer);
            if (bytes) {
                auto picture = ZBLoaderSupport::decodePicture(*bytes, target);
                if (picture && isUsableAvatar(*picture)) {
                    // A refused write costs a download the next time the avatar shows.
                    if (!ZBCacheManager::sharedInstance().SaveIconIconDataIconURL(forum, *bytes, address))
                        core::logEdgeFailure("avatar", "the avatar could not be kept in the cache store");
                    shown = *picture;
                }
            }
            putAvatar(weak, std::move(shown));
        }),
        "avatar");
}

}  // namespace shell
