#include "content/ZBDownloadGate.h"

#include <cmath>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "core/Files.h"
#include "core/Hash.h"
#include "core/MainQueue.h"
#include "core/Worker.h"
#include "graphics/Resources.h"
#include "core/Text.h"
#include "toolkit/loading/KXNetworkActivity.h"
#include "net/Http.h"
#include "net/Url.h"
#include "services/NSStringZubrik.h"
#include "services/XMLRPCConnection.h"
#include "services/XMLRPCRequest.h"
#include "services/ZBCacheManager.h"

namespace {

// The indicator belongs to the main thread; the count is changed there, in
// posting order, so it turns off only when the last download has ended.
void zbDownloadGateActivity(bool began) {
    core::MainQueue::shared().postUnowned([began] {
        if (began) KXNetworkActivityBegan();
        else KXNetworkActivityEnded();
    });
}

constexpr std::string_view kZBRecordMagic = "ZBREC1\n";

struct ZBGateRequest {
    std::string url;
    ZBDownloadGate::Rules rules;
    std::function<bool()> lookup;
    std::function<void()> download;
    std::string name;
};

}  // namespace

struct ZBDownloadGate::State : std::enable_shared_from_this<ZBDownloadGate::State> {
    mutable std::mutex mutex;
    std::map<std::string, int> inFlight;
    std::map<int, int> running;
    // Requests waiting for a slot, in order; and those waiting for the
    // download of their address to end.
    std::deque<ZBGateRequest> line;
    std::map<std::string, std::vector<ZBGateRequest>> sameAddress;
    bool cancelled = false;

    // Under the lock: where a request goes now. Those to start are moved to
    // `go`, those a cancel drops to `dropped` (they die outside the lock:
    // their closures may hold the gate's owner).
    void place(ZBGateRequest request, std::vector<ZBGateRequest>& go, std::vector<ZBGateRequest>& dropped) {
        if (stale(request)) {
            dropped.push_back(std::move(request));
            return;
        }
        if (inFlight.count(request.url)) {
            sameAddress[request.url].push_back(std::move(request));
            return;
        }
        if (running[request.rules.kind] >= request.rules.limit) {
            line.push_back(std::move(request));
            return;
        }
        if (request.rules.cancelCheck && cancelled) {
            dropped.push_back(std::move(request));
            return;
        }
        inFlight[request.url] = request.rules.kind;
        running[request.rules.kind] += 1;
        go.push_back(std::move(request));
    }

    void start(std::vector<ZBGateRequest> go) {
        for (ZBGateRequest& request : go) {
            zbDownloadGateActivity(true);
            const std::string name = request.name;
            ZBLoaderSupport::startWorker(
                [state = shared_from_this(), request = std::move(request)]() mutable {
                    request.download();
                    state->finished(request.url, request.rules.kind);
                },
                name);
        }
    }

    // A download returned: the address leaves, the slot is free, those who
    // waited for the address look it up and the line moves on.
    void finished(const std::string& url, int kind) {
        std::vector<ZBGateRequest> waited;
        std::vector<ZBGateRequest> go;
        std::vector<ZBGateRequest> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex);
            inFlight.erase(url);
            if (running[kind] > 0) running[kind] -= 1;
            auto it = sameAddress.find(url);
            if (it != sameAddress.end()) {
                waited = std::move(it->second);
                sameAddress.erase(it);
            }
            moveLine(go, dropped);
        }
        zbDownloadGateActivity(false);
        start(std::move(go));
        for (ZBGateRequest& request : waited) {
            const std::string name = request.name;
            ZBLoaderSupport::startWorker(
                [state = shared_from_this(), request = std::move(request)]() mutable {
                    // The download waited for has ended: its file answers,
                    // unless it failed (nothing was stored, and this request
                    // downloads anew).
                    if (request.lookup && request.lookup()) return;
                    state->submit(std::move(request));
                },
                name);
        }
    }

    static bool stale(const ZBGateRequest& request) {
        return request.rules.token && request.rules.token->isCancelled();
    }

    // Under the lock: the requests of the line whose kind has a free slot.
    // Requests of newest-first kinds are taken from the back of the line,
    // the others from the front, those in the background last; stale ones
    // leave; what stays keeps its order.
    void moveLine(std::vector<ZBGateRequest>& go, std::vector<ZBGateRequest>& dropped) {
        std::vector<bool> taken(line.size(), false);
        auto visit = [&](size_t i) {
            ZBGateRequest& request = line[i];
            const bool slot = running[request.rules.kind] < request.rules.limit;
            if (!slot && !inFlight.count(request.url) && !stale(request)) return;
            taken[i] = true;
            place(std::move(request), go, dropped);
        };
        for (size_t i = line.size(); i-- > 0;)
            if (line[i].rules.newestFirst && !line[i].rules.background) visit(i);
        for (size_t i = 0; i < line.size(); ++i)
            if (!line[i].rules.newestFirst && !line[i].rules.background) visit(i);
        for (size_t i = 0; i < line.size(); ++i)
            if (line[i].rules.background && !taken[i]) visit(i);
        std::deque<ZBGateRequest> rest;
        for (size_t i = 0; i < line.size(); ++i)
            if (!taken[i]) rest.push_back(std::move(line[i]));
        line = std::move(rest);
    }

    void submit(ZBGateRequest request) {
        std::vector<ZBGateRequest> go;
        std::vector<ZBGateRequest> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex);
            place(std::move(request), go, dropped);
        }
        start(std::move(go));
    }
};

ZBDownloadGate::ZBDownloadGate() : state_(std::make_shared<State>()) {}

void ZBDownloadGate::submit(const std::string& url, const Rules& rules, std::function<bool()> lookup,
                            std::function<void()> download, std::string_view name) {
    if (!download) return;
    // The state outlives this call even if a dropped request held the gate's owner.
    std::shared_ptr<State> state = state_;
    state->submit(ZBGateRequest{url, rules, std::move(lookup), std::move(download), std::string(name)});
}

void ZBDownloadGate::cancel() {
    std::deque<ZBGateRequest> dropped;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->cancelled = true;
        std::deque<ZBGateRequest> kept;
        for (ZBGateRequest& request : state_->line)
            (request.rules.cancelCheck ? dropped : kept).push_back(std::move(request));
        state_->line = std::move(kept);
    }
    // What the dropped requests hold goes here, outside the lock.
}

bool ZBDownloadGate::isCancelled() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->cancelled;
}

int ZBDownloadGate::running(int kind) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto it = state_->running.find(kind);
    return it == state_->running.end() ? 0 : it->second;
}

bool ZBDownloadGate::inFlight(const std::string& url) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->inFlight.count(url) != 0;
}

int ZBDownloadGate::waiting() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    size_t n = state_->line.size();
    for (const auto& [url, list] : state_->sameAddress) n += list.size();
    return int(n);
}

namespace ZBLoaderSupport {

std::string addressToSend(std::string_view url) {
    return core::text::replaceAll(NSStringZubrik::decodeXMLCharactersIn(core::Value(std::string(url))), " ", "%20");
}

std::vector<std::pair<std::string, std::string>> requestHeaders(std::string_view url, const RequestRules& rules) {
    std::vector<std::pair<std::string, std::string>> headers;
    headers.emplace_back("User-Agent", XMLRPCRequest::userAgentFor(XMLRPCContext{}, rules.forumURL));
    // The session cookie goes where the forum's own calls send it, and nowhere
    // else: the forum's scheme, host and port (or https on the same host for
    // an http forum). Another port of the forum's host, a name below it, or
    // plain http from an https forum gets no cookie.
    const std::optional<net::Url> target = net::Url::parse(addressToSend(url));
    if (rules.sendCookie && target && XMLRPCConnection::isForumPlace(rules.forumURL, *target)) {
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
    // The forum calls' transport carries the pictures too when one is
    // installed (an in-process forum serves its own pictures).
    const XMLRPCConnection::Transport installed = XMLRPCConnection::transport();
    auto response = installed ? installed(request) : net::perform(request);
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

std::function<void()> lookingFirst(std::function<bool()> kept, std::function<void()> download) {
    return [kept = std::move(kept), download = std::move(download)] {
        if (kept && kept()) return;
        download();
    };
}

void startWorker(std::function<void()> fn, std::string_view name) {
    // A failure to start is logged by the road.
    (void)core::runInBackground(std::move(fn), name);
}

}  // namespace ZBLoaderSupport
