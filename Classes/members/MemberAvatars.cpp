#include "members/MemberAvatars.h"

#include "content/ZBImageLoader.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/Worker.h"
#include "services/ConnectorPath.h"
#include "services/ZBCacheManager.h"

namespace members {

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
void putAvatar(const std::weak_ptr<MemberAvatarView>& view, std::optional<gfx::Image> picture) {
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

MemberAvatarView::MemberAvatarView(const ui::Rect& frame) : ui::ImageView(frame) {
    setContentMode(gfx::ContentMode::AspectFill);
    setClipsToBounds(true);
    showPlaceholder();
}

void MemberAvatarView::showPlaceholder() {
    placeholder_ = true;
    setImage(avatarPlaceholder());
}

void MemberAvatarView::showPicture(const gfx::Image& picture) {
    placeholder_ = false;
    setBackgroundColor(gfx::Color::clear());
    setImage(picture);
}

std::string MemberAvatarView::describe() const {
    if (placeholder_) return ui::ImageView::describe() + " avatar=placeholder";
    return ui::ImageView::describe() + " avatar=" + std::to_string(image().sourcePixelWidth()) + "x" +
           std::to_string(image().sourcePixelHeight());
}

const gfx::Image& avatarPlaceholder() {
    static const gfx::Image placeholder = ZBLoaderPictures::placeholder("avatar50x50", 50);
    return placeholder;
}

bool isUsableAvatar(const gfx::Image& picture) {
    return !picture.isNull() && picture.sourcePixelWidth() >= MemberAvatars::kMinSide &&
           picture.sourcePixelHeight() >= MemberAvatars::kMinSide;
}

std::string connectorFolderAddress(const std::string& forumURL) {
    const core::Value folder = core::Settings::shared().valueForKey("VTRS_hasPlexoDir:" + forumURL);
    return forumURL + ConnectorPath::folder(folder.isString() ? folder.str() : std::string()) + "/";
}

std::string avatarScriptAddress(const std::string& forumURL, const std::string& userID) {
    return connectorFolderAddress(forumURL) + "avatar.php?user_id=" + core::text::percentEncode(userID);
}

bool forumHasAvatarScript(const std::string& forumURL) {
    return ZBCacheManager::sharedInstance()
        .LoadForumConfigStringForumURL("plugin_forumSupportAvatarPHP:%@", forumURL)
        .boolValue();
}

MemberAvatars::MemberAvatars(std::string forumURL, Fetch fetch)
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

MemberAvatars::~MemberAvatars() { gate_.cancel(); }

void MemberAvatars::cancel() { gate_.cancel(); }
int MemberAvatars::running() const { return gate_.running(0); }
int MemberAvatars::waiting() const { return gate_.waiting(); }

void MemberAvatars::show(const std::string& address, const std::string& referer,
                         const std::shared_ptr<MemberAvatarView>& view) {
    ZB_ASSERT_MAIN_THREAD();
    if (!view) return;
    if (address.empty()) {
        view->showPlaceholder();
        return;
    }
    const gfx::PixelSize target = ZBLoaderSupport::shownPixels(kAvatarShownSide);
    if (auto picture = cachedAvatar(forumURL_, address, target)) {
        view->showPicture(*picture);
        return;
    }
    view->showPlaceholder();
    std::weak_ptr<MemberAvatarView> weak = view;
    const std::string forum = forumURL_;
    const Fetch fetch = fetch_;
    const ZBDownloadGate::Rules rules{0, kSlots, true, true};
    gate_.submit(
        address, rules,
        // After the download of the same address ended: what it kept, or the
        // placeholder; never a second download of that address.
        [forum, address, weak, target] {
            putAvatar(weak, cachedAvatar(forum, address, target));
            return true;
        },
        [forum, address, referer, weak, target, fetch] {
            std::optional<gfx::Image> shown;
            auto bytes = fetch(address, referer);
            if (bytes) {
                auto picture = ZBLoaderSupport::decodePicture(*bytes, target);
                if (picture && isUsableAvatar(*picture)) {
                    // A refused write costs a download the next time the avatar shows.
                    if (!ZBCacheManager::sharedInstance().SaveIconIconDataIconURL(forum, *bytes, address))
                        core::logEdgeFailure("member avatar", "the avatar could not be kept in the cache store");
                    shown = *picture;
                }
            }
            putAvatar(weak, std::move(shown));
        },
        "member-avatar");
}

}  // namespace members
