/*
 * Shows forum icons in image views and keeps the one shared logo loader. When an icon is reported
 * as stored, the observer moves to the main thread if needed and has the picture read from the
 * cache for the view, provided it still exists. The loader functions share a single slot, which
 * they touch on the main thread only.
 */
#include "shell/ForumIcon.h"

#include <algorithm>

#include "content/ZBIconLoader.h"
#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "graphics/Pictures.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/ScreenStyles.h"
#include "ui/ImageView.h"

namespace shell {

bool setImageFromData(std::string_view bytes, ui::ImageView& view, std::optional<double> size) {
    return ZBImageHandOver::setPictureFromBytes(bytes, view, size);
}

gfx::Image forumIconPlaceholder(int points) {
    auto picture = gfx::Pictures::image("forumLogo", gfx::PictureRequest{gfx::Size(points, points), 0, std::nullopt});
    return picture ? *picture : gfx::Image::filled(points, points, shell::shellScreenStyle().forumIconPlaceholder);
}

void setImageWhenLoadOK(const core::Notification& notification) {
    const auto* loaded = notification.payloadAs<ZBForumIconLoaded>();
    if (!loaded || loaded->url.empty()) return;
    // The address and forum are copied because the task may run after the notification is gone;
    // the weak pointer keeps a waiting task from holding the view alive.
    std::weak_ptr<ui::ImageView> weak = loaded->view;
    const std::string address = loaded->url;
    const std::string forum = loaded->forumURL;
    // The longer side sets the decoding size: a 30 by 44 view passes 44 to shownPixels.
    auto show = [weak, address, forum] {
        auto v = weak.lock();
        if (!v) return;
        // Decoded at the size shown; read again from the record should the
        // budget of decoded pictures take it while the view is off screen.
        auto record = [forum, address] { return ZBCacheManager::sharedInstance().LoadIconIconURL(forum, address); };
        auto put = [](ui::ImageView& view, const gfx::Image& picture) { view.setImage(picture); };
        (void)ZBImageHandOver::showFromSource(*v, record, put,
                                              ZBLoaderSupport::shownPixels(std::max(v->width(), v->height())));
    };
    if (core::MainQueue::isMainThread()) show();
    else core::MainQueue::shared().post(show, weak);
}

namespace forumicondetail {
// Returns a reference, so callers fill or empty the slot itself.
std::shared_ptr<ZBLogoLoader>& logoLoaderSlot() {
    static std::shared_ptr<ZBLogoLoader> loader;
    return loader;
}
}  // namespace forumicondetail

// After a release, the next call here makes a new loader.
std::shared_ptr<ZBLogoLoader> logoLoader() {
    ZB_ASSERT_MAIN_THREAD();
    auto& slot = forumicondetail::logoLoaderSlot();
    if (!slot) slot = ZBLogoLoader::create();
    return slot;
}

// Repeated calls keep the loader already there.
void makeLogoLoader() {
    ZB_ASSERT_MAIN_THREAD();
    auto& slot = forumicondetail::logoLoaderSlot();
    if (!slot) slot = ZBLogoLoader::create();
}

void releaseLogoLoader() {
    ZB_ASSERT_MAIN_THREAD();
    // Drops only the slot's share; a caller still holding the pointer keeps that loader alive.
    forumicondetail::logoLoaderSlot().reset();
}

}  // namespace shell
