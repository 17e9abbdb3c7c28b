// Memory of twenty avatars whose files declare 5790 × 5790 pixels (a flat
// JPEG with arithmetic coding: a few hundred bytes, 134 MB decoded whole),
// shown at avatar size (50 points) in a tablet window at 2 pixels a point:
// decoded alone, through the avatar loader from its file cache, and through
// the avatar loader's downloads from a local server, and through the member
// lists' avatar road (four downloads at once). Each benchmark runs once
// and reports the process's peak resident memory while it ran
// (`peak_rss_mb`: /proc/self/status VmHWM, reset through
// /proc/self/clear_refs first) and the pixels the pictures hold at the end
// (`pixels_mb`).
//
// The same file builds against the code before pictures were decoded at the
// size shown (-DZB_BENCH_BEFORE leaves out what needs the newer calls).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/platform/graphics/GfxTestUtil.h"
#include "BenchAllocator.h"
#include "backend/Headless.h"
#include "content/ZBIconLoader.h"
#include "core/Files.h"
#include "core/MainQueue.h"
#include "graphics/Resources.h"
#include "shell/AvatarRoad.h"
#include "ui/ImageView.h"

namespace {

constexpr int kAvatars = 20;
constexpr int kDeclaredSide = 5790;
constexpr double kAvatarPoints = 50;

// One value of /proc/self/status, in MB.
double statusMB(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
    return 0;
}

// Starts a new peak of resident memory from what is resident now, after the
// allocator has given back what it keeps free (making the inputs leaves some).
void resetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void report(benchmark::State& state, const std::vector<gfx::Image>& pictures) {
    double pixels = 0;
    for (const gfx::Image& p : pictures) pixels += double(p.pixelWidth()) * p.pixelHeight() * 4;
    state.counters["peak_rss_mb"] = statusMB("VmHWM");
    state.counters["pixels_mb"] = pixels / (1024.0 * 1024.0);
}

// 5790 × 5790 pixels of one grey, arithmetic-coded: every block is the same.
const std::string& hostileAvatar() {
    static const std::string bytes = gfxtest::flatArithmeticJpeg(kDeclaredSide, kDeclaredSide, 0x90);
    return bytes;
}

// The same picture as a progressive JPEG (its decoder keeps the coefficients
// of every block, whatever the size it decodes to) and as a PNG.
const std::string& avatarFile(int kind) {
    static const std::string progressive =
        gfxtest::flatJpeg(kDeclaredSide, kDeclaredSide, 0x90, 3, [](jpeg_compress_struct& c) { jpeg_simple_progression(&c); });
    static const std::string png =
        gfxtest::pngOf(kDeclaredSide, kDeclaredSide, [](int x, int y) { return 0xff909090u ^ uint32_t((x ^ y) & 1); });
    return kind == 1 ? progressive : kind == 2 ? png : hostileAvatar();
}

void setUpFolders() {
    static const bool done = [] {
        char dir[] = "/tmp/zb-bench-avatars-XXXXXX";
        if (mkdtemp(dir)) core::Paths::setRoot(dir);
        return true;
    }();
    (void)done;
}

// A tablet window at 2 pixels a point with twenty 50-point avatar views in it.
struct AvatarScreen {
    AvatarScreen() {
        backend::HeadlessOptions o;
        o.device = ui::DeviceKind::Tablet;
        o.scale = 2;
        o.statusBarHidden = true;
        screen = std::make_unique<backend::HeadlessScreen>(o);
        gfx::setScreenScale(2);
        for (int i = 0; i < kAvatars; ++i) {
            auto v = std::make_shared<ui::ImageView>(ui::Rect(10, 10 + i * kAvatarPoints, kAvatarPoints, kAvatarPoints));
            screen->window().addSubview(v);
            views.push_back(v);
        }
    }
    bool allShown() const {
        for (const auto& v : views)
            if (v->image().isNull()) return false;
        return true;
    }
    std::vector<gfx::Image> pictures() const {
        std::vector<gfx::Image> out;
        for (const auto& v : views) out.push_back(v->image());
        return out;
    }
    std::unique_ptr<backend::HeadlessScreen> screen;
    std::vector<std::shared_ptr<ui::ImageView>> views;
};

// A local server answering every GET with the avatar, one connection at a time.
class AvatarServer {
public:
    explicit AvatarServer(const std::string& body) : body_(body) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 16);
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~AvatarServer() {
        stopping_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    std::string url(int i) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/avatars/" + std::to_string(i) + ".jpg";
    }

private:
    void serve() {
        const std::string& body = body_;
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        while (!stopping_) {
            const int c = accept(listener_, nullptr, nullptr);
            if (c < 0) break;
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = read(c, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, size_t(n));
            }
            const std::string answer = head + body;
            size_t sent = 0;
            while (sent < answer.size()) {
                const ssize_t n = write(c, answer.data() + sent, answer.size() - sent);
                if (n <= 0) break;
                sent += size_t(n);
            }
            close(c);
        }
    }
    std::string body_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

#ifndef ZB_BENCH_BEFORE
// The decoder alone: each decoded for the 100 × 100 pixels it is shown at
// (decoded whole, each would be 134 MB).
void BM_AvatarsDecodedAtAvatarSize(benchmark::State& state) {
    const std::string& bytes = hostileAvatar();
    gfx::setScreenScale(2);
    for (auto _ : state) {
        resetPeak();
        std::vector<gfx::Image> held;
        for (int i = 0; i < kAvatars; ++i) {
            auto picture = ZBLoaderSupport::decodePicture(bytes, ZBLoaderSupport::shownPixels(kAvatarPoints));
            if (picture) held.push_back(*picture);
        }
        report(state, held);
    }
    state.counters["file_bytes"] = double(bytes.size());
}
BENCHMARK(BM_AvatarsDecodedAtAvatarSize)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

// Through the avatar loader, twenty different addresses whose files are in
// the cache: each view is filled on the main thread at once, then drawn.
// Argument: 0 the arithmetic-coded JPEG, 1 the progressive JPEG, 2 the PNG.
void BM_AvatarsFromTheFileCache(benchmark::State& state) {
    setUpFolders();
    const std::string& file = avatarFile(int(state.range(0)));
    for (auto _ : state) {
        AvatarScreen s;
        auto loader = ZBIconLoader::initWithURLString("http://forum.example/");
        for (int i = 0; i < kAvatars; ++i) {
            const std::string url = "http://forum.example/avatars/cached" + std::to_string(i) + ".jpg";
            ZBLoaderSupport::writeRecord(ZBIconLoader::avatarPath(url), url, file);
        }
        resetPeak();
        for (int i = 0; i < kAvatars; ++i)
            loader->getIconFromURLIconViewIconURL(
                "member" + std::to_string(i), s.views[size_t(i)],
                "http://forum.example/avatars/cached" + std::to_string(i) + ".jpg");
        s.screen->runTurn();
        report(state, s.pictures());
        state.counters["shown"] = s.allShown() ? kAvatars : 0;
    }
    state.counters["file_bytes"] = double(file.size());
}
BENCHMARK(BM_AvatarsFromTheFileCache)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

// Through the avatar loader's downloads (two at a time) from a local server,
// until every view shows its avatar, then drawn. Argument as above.
void BM_AvatarsDownloaded(benchmark::State& state) {
    setUpFolders();
    AvatarServer server(avatarFile(int(state.range(0))));
    int round = 0;
    for (auto _ : state) {
        AvatarScreen s;
        auto loader = ZBIconLoader::initWithURLString("http://forum.example/");
        ++round;
        resetPeak();
        for (int i = 0; i < kAvatars; ++i)
            loader->getIconFromURLIconViewIconURL("member" + std::to_string(i), s.views[size_t(i)],
                                                  server.url(i) + "?round=" + std::to_string(round));
        core::MainQueue::shared().runUntil([&] { return s.allShown() && loader->runningDownloads(0) == 0; }, 600);
        s.screen->runTurn();
        report(state, s.pictures());
        state.counters["shown"] = s.allShown() ? kAvatars : 0;
    }
}
BENCHMARK(BM_AvatarsDownloaded)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The member lists' avatar road (shell::AvatarRoad: four downloads and
// decodes at once), its fetch answering at once with the file: twenty rows
// of a members list asking for their avatars together, until all show.
// `peak_decode_mb` is the most the decodes in progress held together.
// Argument as above.
void BM_MemberAvatarsFourAtOnce(benchmark::State& state) {
    setUpFolders();
    const std::string& file = avatarFile(int(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        AvatarScreen s;
        std::vector<std::shared_ptr<shell::AvatarView>> rows;
        for (int i = 0; i < kAvatars; ++i) {
            auto v = std::make_shared<shell::AvatarView>(ui::Rect(70, 10 + i * kAvatarPoints, kAvatarPoints, kAvatarPoints));
            s.screen->window().addSubview(v);
            rows.push_back(v);
        }
        ++round;
#ifndef ZB_BENCH_BEFORE
        std::atomic<int64_t> peakDecode{0};
        std::atomic<bool> watching{true};
        std::thread watch([&] {
            while (watching) {
                peakDecode = std::max<int64_t>(peakDecode, gfx::decodeMemoryInUse());
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
#endif
        {
            shell::AvatarRoad road("http://forum.example/",
                                   [&file](const std::string&, const std::string&) -> core::Result<std::string> {
                                       return file;
                                   });
            resetPeak();
            for (int i = 0; i < kAvatars; ++i)
                road.show("http://forum.example/avatar.php?user_id=" + std::to_string(i) + "&round=" +
                              std::to_string(round),
                          "http://forum.example/", rows[size_t(i)]);
            auto shown = [&] {
                for (const auto& v : rows)
                    if (v->showsPlaceholder()) return false;
                return road.running() == 0 && road.waiting() == 0;
            };
            core::MainQueue::shared().runUntil(shown, 600);
            s.screen->runTurn();
            std::vector<gfx::Image> pictures;
            int count = 0;
            for (const auto& v : rows) {
                pictures.push_back(v->image());
                if (!v->showsPlaceholder()) ++count;
            }
            report(state, pictures);
            state.counters["shown"] = count;
        }
#ifndef ZB_BENCH_BEFORE
        watching = false;
        watch.join();
        state.counters["peak_decode_mb"] = double(peakDecode.load()) / (1024.0 * 1024.0);
#endif
    }
}
BENCHMARK(BM_MemberAvatarsFourAtOnce)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The decoder on four threads at once, as four downloads of the member
// lists' road or of the logo loader decode together: the twenty avatars
// decoded for avatar size, five on each thread. `peak_decode_mb` as above.
// Argument as above.
void BM_FourDecodesAtOnce(benchmark::State& state) {
    const std::string& file = avatarFile(int(state.range(0)));
    gfx::setScreenScale(2);
    for (auto _ : state) {
        std::vector<gfx::Image> held(kAvatars);
        std::atomic<int> shown{0};
#ifndef ZB_BENCH_BEFORE
        std::atomic<int64_t> peakDecode{0};
        std::atomic<bool> watching{true};
        std::thread watch([&] {
            while (watching) {
                peakDecode = std::max<int64_t>(peakDecode, gfx::decodeMemoryInUse());
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
#endif
        resetPeak();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = t; i < kAvatars; i += 4) {
                    auto picture = ZBLoaderSupport::decodePicture(file, ZBLoaderSupport::shownPixels(kAvatarPoints));
                    if (picture) {
                        held[size_t(i)] = *picture;
                        ++shown;
                    }
                }
            });
        for (auto& t : threads) t.join();
        report(state, held);
        state.counters["shown"] = shown.load();
#ifndef ZB_BENCH_BEFORE
        watching = false;
        watch.join();
        state.counters["peak_decode_mb"] = double(peakDecode.load()) / (1024.0 * 1024.0);
#endif
    }
}
BENCHMARK(BM_FourDecodesAtOnce)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
