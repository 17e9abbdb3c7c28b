#include "content/ZBDownloadGate.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "core/Files.h"
#include "core/Hash.h"
#include "core/MainQueue.h"
#include "core/Worker.h"
#include "graphics/Resources.h"
#include "core/Text.h"
#include "toolkit/loading/KXNetworkActivity.h"
#include "net/Http.h"
#include "services/NSStringZubrik.h"
#include "services/XMLRPCRequest.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"

namespace {

std::atomic<double> gZBDownloadGatePoll{1.0};

void zbDownloadGateSleep() {
    std::this_thread::sleep_for(std::chrono::duration<double>(gZBDownloadGatePoll.load()));
}

// The indicator belongs to the main thread; the count is changed there, in
// posting order, so it turns off only when the last download has ended.
void zbDownloadGateActivity(bool began) {
    core::MainQueue::shared().postUnowned([began] {
        if (began) KXNetworkActivityBegan();
        else KXNetworkActivityEnded();
    });
}

constexpr std::string_view kZBRecordMagic = "ZBREC1\n";

}  // namespace

double ZBDownloadGate::pollInterval() { return gZBDownloadGatePoll.load(); }
void ZBDownloadGate::setPollIntervalForTesting(double seconds) { gZBDownloadGatePoll.store(seconds); }

ZBDownloadGate::Outcome ZBDownloadGate::enter(const std::string& url, const Rules& rules,
                                              const std::function<bool()>& lookup) {
    std::unique_lock lock(mutex_);
    int rounds = 0;
    for (;;) {
        if (inFlight_.count(url)) {
            while (inFlight_.count(url)) {
                lock.unlock();
                if (++rounds > rules.maxWaits) return Outcome::GaveUp;
                zbDownloadGateSleep();
                lock.lock();
            }
            // The download waited for has ended: its file answers, unless it
            // failed (nothing was stored, and this request downloads anew).
            if (lookup && lookup()) return Outcome::TookCached;
        }
        if (running_[rules.kind] < rules.limit) break;
        lock.unlock();
        zbDownloadGateSleep();
        lock.lock();
    }
    if (rules.cancelCheck && cancelled_.load()) return Outcome::Cancelled;
    inFlight_[url] = rules.kind;
    running_[rules.kind] += 1;
    lock.unlock();
    zbDownloadGateActivity(true);
    return Outcome::Go;
}

void ZBDownloadGate::leave(const std::string& url, int kind) {
    {
        std::lock_guard lock(mutex_);
        inFlight_.erase(url);
        if (running_[kind] > 0) running_[kind] -= 1;
    }
    zbDownloadGateActivity(false);
}

int ZBDownloadGate::running(int kind) const {
    std::lock_guard lock(mutex_);
    auto it = running_.find(kind);
    return it == running_.end() ? 0 : it->second;
}

bool ZBDownloadGate::inFlight(const std::string& url) const {
    std::lock_guard lock(mutex_);
    return inFlight_.count(url) != 0;
}

namespace ZBLoaderSupport {

std::string addressToSend(std::string_view url) {
    return core::text::replaceAll(NSStringZubrik::decodeXMLCharactersIn(core::Value(std::string(url))), " ", "%20");
}

std::vector<std::pair<std::string, std::string>> requestHeaders(std::string_view url, const RequestRules& rules) {
    std::vector<std::pair<std::string, std::string>> headers;
    headers.emplace_back("User-Agent", XMLRPCRequest::userAgentFor(XMLRPCContext{}, rules.forumURL));
    if (rules.sendCookie && !rules.forumURL.empty() &&
        ZBDataManager::isURLInForumDomain(addressToSend(url), rules.forumURL)) {
        const core::Value cookie =
            ZBCacheManager::sharedInstance().LoadForumConfigStringForumURL(kZBCurrentCookieKey, rules.forumURL);
        if (cookie.isString() && !cookie.str().empty()) headers.emplace_back("Cookie", cookie.str());
    }
    if (rules.referer == RequestRules::Referer::AsIs) headers.emplace_back("Referer", rules.forumURL);
    else if (rules.referer == RequestRules::Referer::LowerCase)
        headers.emplace_back("Referer", core::text::lowercase(rules.forumURL));
    return headers;
}

core::Result<std::string> download(const std::string& address, const RequestRules& rules) {
    net::Request request;
    request.url = address;
    for (auto& [name, value] : requestHeaders(address, rules))
        if (!value.empty()) request.headers.add(name, value);
    // A picture larger than this is refused by the decoder's caps anyway.
    request.maxBodyBytes = 32u * 1024 * 1024;
    auto response = net::perform(request);
    if (!response) return response.error();
    if (response->status < 200 || response->status > 299)
        return net::makeError(net::kErrorUnknown, "the server answered " + std::to_string(response->status));
    return std::move(response->body);
}

gfx::DecodeLimits pictureLimits() { return gfx::downloadedPictureLimits(); }

core::Result<gfx::Image> decodePicture(std::string_view bytes, gfx::PixelSize target) {
    if (bytes.empty()) return core::Error("gfx.image", gfx::imageerr::Empty, "no bytes");
    gfx::DecodeOptions options;
    options.limits = pictureLimits();
    options.firstFrameOnly = true;
    options.targetWidth = target.width;
    options.targetHeight = target.height;
    // The header first: a picture over the caps is refused before any pixel.
    auto size = gfx::Image::peekSize(bytes);
    if (!size) return size.error();
    if (size->width * size->height > double(options.limits.maxPixels))
        return core::Error("gfx.image", gfx::imageerr::TooLarge, "the picture is too large");
    return gfx::Image::decode(bytes, options);
}

gfx::PixelSize shownPixels(double points) {
    if (!(points > 0)) return {};
    const int side = int(std::ceil(points * std::max(1.0, gfx::screenScale())));
    return {side, side};
}

bool isUsable(const gfx::Image& picture) {
    return !picture.isNull() && (picture.sourcePixelWidth() > 1 || picture.sourcePixelHeight() > 1);
}

std::string fileNameHash(std::string_view text) { return core::stringHashUnsigned(text); }

bool writeRecord(const std::string& path, std::string_view address, std::string_view bytes) {
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && !core::createDirectories(path.substr(0, slash))) return false;
    std::string record(kZBRecordMagic);
    record += std::to_string(address.size());
    record += '\n';
    record += address;
    record += bytes;
    return bool(core::writeFileAtomic(path, record));
}

std::optional<std::string> readRecord(const std::string& path, std::string_view address) {
    auto data = core::readFile(path, size_t(gfx::kMaxImageFileBytes) + 64 * 1024);
    if (!data) return std::nullopt;
    std::string_view v(*data);
    if (v.substr(0, kZBRecordMagic.size()) != kZBRecordMagic) return std::nullopt;
    v.remove_prefix(kZBRecordMagic.size());
    const auto nl = v.find('\n');
    if (nl == std::string_view::npos || nl == 0 || nl > 12) return std::nullopt;
    size_t length = 0;
    for (char c : v.substr(0, nl)) {
        if (c < '0' || c > '9') return std::nullopt;
        length = length * 10 + size_t(c - '0');
    }
    v.remove_prefix(nl + 1);
    if (v.size() < length || v.substr(0, length) != address) return std::nullopt;
    v.remove_prefix(length);
    if (v.empty()) return std::nullopt;
    return std::string(v);
}

bool copyRecord(const std::string& from, const std::string& to, std::string_view address, std::string_view bytes) {
    std::error_code ec;
    const std::string temporary = to + ".link";
    std::filesystem::remove(temporary, ec);
    std::filesystem::create_hard_link(from, temporary, ec);
    if (!ec) {
        std::filesystem::rename(temporary, to, ec);
        if (!ec) return true;
        std::filesystem::remove(temporary, ec);
    }
    return writeRecord(to, address, bytes);
}

void startWorker(std::function<void()> fn, std::string_view name) {
    auto started = core::detach(std::move(fn), name);
    if (!started) core::logEdgeFailure("picture loader", started.error().describe());
}

}  // namespace ZBLoaderSupport
