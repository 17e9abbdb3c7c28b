// The thumbnail road of the post image loader on one core: a downloaded
// 3000 × 2000 JPEG decoded with the loaders' caps no larger than its list
// thumbnail needs, reduced to the thumbnail, encoded as PNG, and its four
// copies written to the cache folder.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include "content/ZBDownloadGate.h"
#include "content/ZBImageLoader.h"
#include "core/Files.h"

namespace {

// A photograph-like picture: smooth gradients with some detail, so that the
// JPEG is of a realistic size (not a flat colour).
std::string photoJPEG(int w, int h) {
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = uint8_t((x * 255) / w);
            p[1] = uint8_t((y * 255) / h);
            p[2] = uint8_t(((x ^ y) & 63) * 3);
            p[3] = 255;
        }
    return *gfx::Image::fromRGBA(w, h, rgba.data(), w * 4).encodeJPEG(0.85);
}

void setUpFolders() {
    static const bool done = [] {
        char dir[] = "/tmp/zb-bench-thumb-XXXXXX";
        if (mkdtemp(dir)) core::Paths::setRoot(dir);
        return true;
    }();
    (void)done;
}

const std::string& photo() {
    static const std::string bytes = photoJPEG(3000, 2000);
    return bytes;
}

// The road decodes a download no larger than its list thumbnail needs.
constexpr gfx::PixelSize kThumbnailTarget{154, 154};

void BM_ThumbnailRoad3000x2000(benchmark::State& state) {
    setUpFolders();
    const std::string& body = photo();
    const std::string url = "http://forum.example/attachments/photo.jpg";
    for (auto _ : state) {
        auto picture = ZBLoaderSupport::decodePicture(body, kThumbnailTarget);
        auto copies = ZBImageLoader::thumbnailCopies(*picture);
        ZBImageLoader::saveThumbnailCopies(url, body, *copies);
        benchmark::DoNotOptimize(copies);
    }
    state.counters["jpeg_bytes"] = double(body.size());
}
BENCHMARK(BM_ThumbnailRoad3000x2000)->Unit(benchmark::kMillisecond);

// The parts of the road, to see where the time goes; and the whole decode
// the road made before it decoded for the thumbnail.
void BM_DecodeOnly3000x2000(benchmark::State& state) {
    const std::string& body = photo();
    for (auto _ : state) benchmark::DoNotOptimize(ZBLoaderSupport::decodePicture(body, kThumbnailTarget));
}
BENCHMARK(BM_DecodeOnly3000x2000)->Unit(benchmark::kMillisecond);

void BM_DecodeWhole3000x2000(benchmark::State& state) {
    const std::string& body = photo();
    for (auto _ : state) benchmark::DoNotOptimize(ZBLoaderSupport::decodePicture(body));
}
BENCHMARK(BM_DecodeWhole3000x2000)->Unit(benchmark::kMillisecond);

void BM_ReduceAndEncode3000x2000(benchmark::State& state) {
    const gfx::Image picture = *ZBLoaderSupport::decodePicture(photo(), kThumbnailTarget);
    for (auto _ : state) benchmark::DoNotOptimize(ZBImageLoader::thumbnailCopies(picture));
}
BENCHMARK(BM_ReduceAndEncode3000x2000)->Unit(benchmark::kMillisecond);

}  // namespace
