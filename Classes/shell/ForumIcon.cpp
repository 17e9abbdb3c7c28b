#include "shell/ForumIcon.h"

#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "net/Http.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "ui/Application.h"
#include "ui/ImageView.h"

namespace shell {

void applyIconContentMode(ui::ImageView& view, const gfx::Image& image, double size) {
    const gfx::Size s = image.size();
    if (size > s.width && size > s.height) {
        view.setContentMode(gfx::ContentMode::Center);
        view.setClipsToBounds(false);
    } else {
        view.setContentMode(gfx::ContentMode::AspectFill);
        view.setClipsToBounds(true);
    }
}

bool setImageFromData(std::string_view bytes, ui::ImageView& view, std::optional<double> size) {
    auto image = gfx::Image::decode(bytes);
    if (!image.ok()) return false;
    view.setImage(*image);
    if (size) applyIconContentMode(view, *image, *size);
    return true;
}

gfx::Image forumIconPlaceholder(int points) { return gfx::Image::filled(points, points, gfx::Color::grey(0.88)); }

std::string iconRequestAddress(std::string_view iconURL) {
    const std::string decoded = NSStringZubrik::decodeXMLCharactersIn(core::Value(std::string(iconURL)));
    std::string out;
    out.reserve(decoded.size());
    for (char c : decoded) {
        if (c == ' ')
            out += "%20";
        else
            out += c;
    }
    return out;
}

namespace forumicondetail {

void setIndicator(bool visible) {
    core::MainQueue::shared().postUnowned(
        [visible] { ui::Application::shared().setNetworkActivityIndicatorVisible(visible); });
}

}  // namespace forumicondetail

void getImageFromURL(const std::weak_ptr<ui::ImageView>& view, const std::string& iconURL, double size,
                     const IconFetcher& perform) {
    forumicondetail::setIndicator(true);
    if (iconURL.empty()) {
        forumicondetail::setIndicator(false);
        return;
    }
    const std::string forum = ShellState::currentForumURL();
    const std::string address = iconRequestAddress(iconURL);
    net::Request request;
    request.url = address;
    request.timeout = 30;
    request.headers.add("User-Agent", ShellState::userAgent());
    auto data = ZBDataManager::sharedInstance();
    if (data && data->isURLInCurrentForumDomain(address)) {
        const std::string cookie = ZBCacheManager::sharedInstance()
                                       .LoadForumConfigStringForumURL("connection_forumCurrentCookie", forum)
                                       .stringValue();
        if (!cookie.empty()) request.headers.add("Cookie", cookie);
    }
    if (!forum.empty()) request.headers.add("Referer", forum);
    core::Result<net::Response> answer = perform ? perform(request) : net::perform(request);
    std::optional<gfx::Image> image;
    std::string bytes;
    if (answer.ok() && answer->status >= 200 && answer->status < 300) {
        bytes.assign(answer->body.begin(), answer->body.end());
        auto decoded = gfx::Image::decode(bytes);
        if (decoded.ok()) image = *decoded;
    }
    if (!image) {
        auto png = forumIconPlaceholder(30).encodePNG();
        bytes = png.ok() ? std::string(png->begin(), png->end()) : std::string();
    }
    if (!bytes.empty()) (void)ZBCacheManager::sharedInstance().SaveIconIconDataIconURL(forum, bytes, address);
    if (image) {
        const gfx::Image shown = *image;
        core::MainQueue::shared().post(
            [view, shown, size] {
                if (auto v = view.lock()) applyIconContentMode(*v, shown, size);
            },
            view);
    }
    core::Notification done;
    done.name = kForumLogoLoadedNotification;
    done.userInfo = core::Value(std::vector<core::Value>{core::Value(address)});
    done.payload = view;
    core::NotificationCenter::shared().post(done);
    forumicondetail::setIndicator(false);
}

void setImageWhenLoadOK(const core::Notification& notification) {
    const auto* view = notification.payloadAs<std::weak_ptr<ui::ImageView>>();
    if (!view || !notification.userInfo.isArray() || notification.userInfo.size() < 1) return;
    const std::string address = notification.userInfo[0].stringValue();
    std::weak_ptr<ui::ImageView> weak = *view;
    core::MainQueue::shared().post(
        [weak, address] {
            auto v = weak.lock();
            if (!v) return;
            auto bytes = ZBCacheManager::sharedInstance().LoadIconIconURL(ShellState::currentForumURL(), address);
            if (!bytes) return;
            auto image =
                gfx::Image::decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
            if (image.ok()) v->setImage(*image);
        },
        weak);
}

}  // namespace shell
