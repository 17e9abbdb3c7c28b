#include "graphics/Image.h"

#include <cairo.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "core/MainQueue.h"
#include "graphics/Context.h"
#include "graphics/DrawingMemory.h"
#include "graphics/ImageInternal.h"
#include "graphics/Pictures.h"
#include "graphics/Resources.h"

namespace gfx {

// ---------------------------------------------------------------- storage

namespace {

// The bytes of a width × height bitmap, or 0 when the size is invalid.
size_t pixelMemoryBytes(int width, int height) {
    if (width <= 0 || height <= 0 || width > (1 << 20) || height > (1 << 20)) return 0;
    size_t stride = size_t(width) * 4;
    size_t total = stride * size_t(height);
    if (total / stride != size_t(height)) return 0;
    return total;
}

std::shared_ptr<Image::Bitmap> bitmapOver(uint8_t* pixels, int width, int height, size_t reusable) {
    if (!pixels) return nullptr;
    auto bmp = std::make_shared<Image::Bitmap>();
    bmp->pixels.reset(pixels);
    bmp->pixels.get_deleter().reusable = reusable;
    bmp->width = width;
    bmp->height = height;
    bmp->stride = width * 4;
    return bmp;
}

// The memory of kept drawings let go, waiting for the next drawing. A page
// of views drawn for the first time otherwise takes fresh zeroed memory for
// every view (calloc: new pages faulted in and cleared, or memory the
// allocator handed back to the system), while the views of the page before
// just gave as much back. Bounded; any thread may give back (an image's last
// holder), so it has a lock.
//
// Memory written for the first time is dear (a fault, and on a virtual
// machine more), and so is clearing a block a drawing wrote only in part.
// Neither is the drawing's work, so a thread of the store's own does both:
// it clears what is given back, and after a drawing found nothing of its
// size it makes a block of that size, written through, for the next one
// (at most kAheadBytes so made and not yet taken). A drawing then takes
// memory that is cleared and written before.
struct ReusedPixels {
    struct Kept {
        uint8_t* pixels;
        size_t bytes;
        bool clean;  // all zero, every page written
        bool ahead;  // made before a drawing asked for it
    };
    static constexpr size_t kAheadBytes = size_t(4) << 20;

    std::mutex lock;
    std::condition_variable work;  // something to clear or make
    std::condition_variable rest;  // the thread has nothing to do
    std::vector<Kept> kept;        // oldest first
    size_t held = 0;
    size_t limit = size_t(16) << 20;
    std::vector<size_t> toMake;  // sizes to make ahead
    size_t aheadBytes = 0;       // made ahead (or to be) and not yet taken
    bool working = false;        // the thread holds a block now
    bool started = false;
    uint64_t generation = 0;  // moves when the store is emptied

    // Memory of at least `bytes` and not much more, or null; `clean` when it
    // needs no clearing. Cleared first, then what a drawing let go before
    // what was made ahead (which is made again once taken), then the
    // smallest.
    uint8_t* take(size_t bytes, size_t& got, bool& clean) {
        std::lock_guard<std::mutex> hold(lock);
        const size_t most = bytes + bytes / 4;
        auto rank = [](const Kept& k) { return std::make_tuple(!k.clean, k.ahead, k.bytes); };
        auto best = kept.end();
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (it->bytes < bytes || it->bytes > most) continue;
            if (best == kept.end() || rank(*it) < rank(*best)) best = it;
        }
        if (best == kept.end()) {
            makeAhead(bytes);
            return nullptr;
        }
        uint8_t* p = best->pixels;
        got = best->bytes;
        clean = best->clean;
        if (best->ahead) {
            aheadBytes -= got;
            makeAhead(bytes);  // the next one of this size
        }
        held -= got;
        kept.erase(best);
        return p;
    }
    void give(uint8_t* p, size_t bytes) {
        std::vector<uint8_t*> freed;
        {
            std::lock_guard<std::mutex> hold(lock);
            kept.push_back({p, bytes, false, false});
            held += bytes;
            freed = overLimit();
            wakeThread();
        }
        for (uint8_t* f : freed) std::free(f);
    }
    // Frees what goes past `bytes` now and is the limit from then on
    // (freeing everything first when `keepLimit`, and what the thread holds
    // or was to make too).
    void fitTo(size_t bytes, bool keepLimit) {
        std::vector<uint8_t*> freed;
        {
            std::lock_guard<std::mutex> hold(lock);
            const size_t was = limit;
            limit = bytes;
            freed = overLimit();
            if (keepLimit) {
                limit = was;
                ++generation;
                toMake.clear();
                aheadBytes = 0;
            }
        }
        for (uint8_t* f : freed) std::free(f);
    }
    // Waits until the thread has nothing left to do.
    bool waitForRest(double timeoutSeconds) {
        std::unique_lock<std::mutex> hold(lock);
        return rest.wait_for(hold, std::chrono::duration<double>(timeoutSeconds), [this] { return idle(); });
    }

private:
    bool idle() const {
        if (working || !toMake.empty()) return false;
        for (const Kept& k : kept) {
            if (!k.clean) return false;
        }
        return true;
    }
    // Asks for a block of `bytes` made ahead when there is room (the lock
    // held).
    void makeAhead(size_t bytes) {
        if (aheadBytes + bytes > std::min(kAheadBytes, limit / 4)) return;
        aheadBytes += bytes;
        toMake.push_back(bytes);
        wakeThread();
    }
    // The lock held.
    void wakeThread() {
        if (!started) {
            started = true;
            std::thread([this] { run(); }).detach();
        }
        work.notify_one();
    }
    void run() {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            rest.notify_all();
            work.wait(hold, [this] { return !idle(); });
            working = true;
            const uint64_t seen = generation;
            Kept k{nullptr, 0, true, false};
            if (!toMake.empty()) {
                k.bytes = toMake.front();
                k.ahead = true;
                toMake.erase(toMake.begin());
            } else {
                // The newest block to clear: the likeliest to be asked for.
                auto it = std::find_if(kept.rbegin(), kept.rend(), [](const Kept& e) { return !e.clean; });
                k = *it;
                k.clean = true;
                held -= k.bytes;
                kept.erase(std::next(it).base());
            }
            hold.unlock();
            if (!k.pixels) k.pixels = static_cast<uint8_t*>(std::malloc(k.bytes));
            if (k.pixels) std::memset(k.pixels, 0, k.bytes);
            hold.lock();
            working = false;
            if (!k.pixels) {
                if (k.ahead && generation == seen) aheadBytes -= k.bytes;
                continue;
            }
            if (generation != seen) {
                // Emptied meanwhile (a memory warning): what it held goes too.
                hold.unlock();
                std::free(k.pixels);
                hold.lock();
                continue;
            }
            kept.push_back(k);
            held += k.bytes;
            std::vector<uint8_t*> freed = overLimit();
            if (freed.empty()) continue;
            hold.unlock();
            for (uint8_t* f : freed) std::free(f);
            hold.lock();
        }
    }
    // Takes the oldest out until what is held fits (the lock held); the
    // caller frees them outside it.
    std::vector<uint8_t*> overLimit() {
        std::vector<uint8_t*> out;
        size_t oldest = 0;
        while (held > limit) {
            out.push_back(kept[oldest].pixels);
            held -= kept[oldest].bytes;
            if (kept[oldest].ahead) aheadBytes -= kept[oldest].bytes;
            ++oldest;
        }
        kept.erase(kept.begin(), kept.begin() + std::ptrdiff_t(oldest));
        return out;
    }
};

// Never destroyed: images may be let go while the program exits (and its
// thread waits on it).
ReusedPixels& reusedPixels() {
    static auto* kept = new ReusedPixels();
    return *kept;
}

}  // namespace

void Image::Bitmap::FreePixels::operator()(uint8_t* p) const {
    if (reusable > 0) {
        reusedPixels().give(p, reusable);
    } else {
        std::free(p);
    }
}

namespace {
thread_local int reusedPixelsScopes = 0;
}  // namespace

ReusedPixelsScope::ReusedPixelsScope() { ++reusedPixelsScopes; }
ReusedPixelsScope::~ReusedPixelsScope() { --reusedPixelsScopes; }

std::shared_ptr<Image::Bitmap> Image::Bitmap::make(int width, int height, bool zeroed) {
    const size_t total = pixelMemoryBytes(width, height);
    if (total == 0) return nullptr;
    if (!zeroed) return bitmapOver(static_cast<uint8_t*>(std::malloc(total)), width, height, 0);
    if (reusedPixelsScopes == 0) return bitmapOver(static_cast<uint8_t*>(std::calloc(total, 1)), width, height, 0);
    size_t got = 0;
    bool clean = false;
    if (uint8_t* p = reusedPixels().take(total, got, clean)) {
        // What an earlier drawing left there never shows.
        if (!clean) std::memset(p, 0, total);
        return bitmapOver(p, width, height, got);
    }
    return bitmapOver(static_cast<uint8_t*>(std::calloc(total, 1)), width, height, total);
}

void setReusedPixelsLimit(int64_t bytes) { reusedPixels().fitTo(size_t(std::max<int64_t>(0, bytes)), false); }

void releaseReusedPixels() { reusedPixels().fitTo(0, true); }

bool waitForReusedPixelsWork(double timeoutSeconds) { return reusedPixels().waitForRest(timeoutSeconds); }

int64_t reusedPixelsHeld() {
    ReusedPixels& r = reusedPixels();
    std::lock_guard<std::mutex> hold(r.lock);
    return int64_t(r.held);
}

namespace {

// The memory of the decodes in progress, shared by every thread.
struct DecodeMemory {
    std::mutex lock;
    std::condition_variable changed;
    int64_t limit = 160LL * 1024 * 1024;
    int64_t used = 0;
    int holders = 0;         // decodes holding some of it
    int waitingHolders = 0;  // of them, those waiting for more
    int waiting = 0;         // decodes waiting, holding or not
    // Scratch blocks given back while other decodes were in progress, the
    // latest last: those of one decode (a JPEG has a block per component).
    struct Block {
        void* memory;
        size_t bytes;
    };
    std::vector<Block> spares;
};

constexpr size_t kSpareScratchBlocks = 4;

void unmapScratch(const std::vector<DecodeMemory::Block>& blocks) {
    for (const DecodeMemory::Block& b : blocks) ::munmap(b.memory, b.bytes);
}

DecodeMemory& decodeMemory() {
    static DecodeMemory* memory = new DecodeMemory();  // outlives decodes on threads at exit
    return *memory;
}

}  // namespace

int64_t decodeMemoryLimit() {
    DecodeMemory& m = decodeMemory();
    std::lock_guard<std::mutex> g(m.lock);
    return m.limit;
}

void setDecodeMemoryLimit(int64_t bytes) {
    DecodeMemory& m = decodeMemory();
    {
        std::lock_guard<std::mutex> g(m.lock);
        m.limit = std::max<int64_t>(0, bytes);
    }
    m.changed.notify_all();
}

int64_t decodeMemoryInUse() {
    DecodeMemory& m = decodeMemory();
    std::lock_guard<std::mutex> g(m.lock);
    return m.used;
}

int decodesWaitingForMemory() {
    DecodeMemory& m = decodeMemory();
    std::lock_guard<std::mutex> g(m.lock);
    return m.waiting;
}

DecodeBudget::~DecodeBudget() {
    if (used_ > 0) give(used_);
}

bool DecodeBudget::take(int64_t bytes) {
    if (bytes < 0 || bytes > limit_ - used_) return false;
    if (bytes == 0) return true;
    DecodeMemory& m = decodeMemory();
    std::unique_lock<std::mutex> g(m.lock);
    const bool holding = used_ > 0;
    for (;;) {
        const int othersHolding = m.holders - (holding ? 1 : 0);
        // Alone, a decode has its own limit; otherwise what is left of the
        // shared memory. The main thread never waits for workers (its loop
        // would stand still): it takes what its own limit allows.
        if (othersHolding == 0 || m.used + bytes <= m.limit || core::MainQueue::isMainThread()) break;
        // Every other holder waits as well: none of them will give back.
        const int othersWaiting = m.waitingHolders;
        if (othersWaiting >= othersHolding) return false;
        ++m.waiting;
        if (holding) ++m.waitingHolders;
        m.changed.wait(g);
        --m.waiting;
        if (holding) --m.waitingHolders;
    }
    m.used += bytes;
    if (!holding) ++m.holders;
    used_ += bytes;
    return true;
}

void DecodeBudget::give(int64_t bytes) {
    bytes = std::min(bytes, used_);
    if (bytes <= 0) return;
    DecodeMemory& m = decodeMemory();
    std::vector<DecodeMemory::Block> unused;
    {
        std::lock_guard<std::mutex> g(m.lock);
        used_ -= bytes;
        m.used -= bytes;
        if (used_ == 0) --m.holders;
        // The last decode in progress has ended: nobody is left to take the
        // spare blocks.
        if (m.holders == 0 && m.waiting == 0) unused.swap(m.spares);
    }
    m.changed.notify_all();
    unmapScratch(unused);
}

void* takeDecodeScratch(size_t bytes, size_t& held) {
    held = 0;
    if (bytes == 0) return nullptr;
    DecodeMemory& m = decodeMemory();
    void* spare = nullptr;
    {
        std::lock_guard<std::mutex> g(m.lock);
        // A spare of the size asked, or a little larger, serves (a queue of
        // like pictures); one far larger would hold more than the budget
        // counts.
        auto& spares = m.spares;
        auto fit = spares.end();
        for (auto it = spares.begin(); it != spares.end(); ++it)
            if (it->bytes >= bytes && it->bytes - bytes <= bytes / 4 && (fit == spares.end() || it->bytes < fit->bytes))
                fit = it;
        if (fit != spares.end()) {
            spare = fit->memory;
            held = fit->bytes;
            spares.erase(fit);
        }
    }
    if (spare) return std::memset(spare, 0, bytes);
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    held = bytes;
    return block;
}

void giveDecodeScratch(void* block, size_t bytes) {
    if (!block) return;
    DecodeMemory& m = decodeMemory();
    std::vector<DecodeMemory::Block> unused{{block, bytes}};
    {
        std::lock_guard<std::mutex> g(m.lock);
        // Kept for a decode still running or waiting (the one giving it back
        // holds some memory yet, so the others count only when they wait or
        // hold beside it); the oldest spares go past a few, or past the
        // memory the decodes share.
        if (m.holders > 1 || m.waiting > 0) {
            m.spares.push_back(unused.front());
            unused.clear();
            int64_t kept = 0;
            for (const DecodeMemory::Block& b : m.spares) kept += int64_t(b.bytes);
            while (m.spares.size() > kSpareScratchBlocks || kept > m.limit) {
                kept -= int64_t(m.spares.front().bytes);
                unused.push_back(m.spares.front());
                m.spares.erase(m.spares.begin());
            }
        }
    }
    unmapScratch(unused);
}

std::shared_ptr<Image::Bitmap> DecodeBudget::bitmap(int width, int height) {
    if (width <= 0 || height <= 0 || !take(bitmapBytes(width, height))) return nullptr;
    auto bmp = Image::Bitmap::make(width, height);
    if (!bmp) give(bitmapBytes(width, height));
    return bmp;
}

core::Error overBudget(const char* format) {
    return imageError(imageerr::TooLarge, std::string(format) + ": the picture needs more memory than a decode may use");
}

void Image::Bitmap::detectAlpha() {
    for (int y = 0; y < height; ++y) {
        const uint32_t* r = row(y);
        for (int x = 0; x < width; ++x)
            if ((r[x] >> 24) != 0xff) {
                hasAlpha = true;
                return;
            }
    }
    hasAlpha = false;
}

Image ImageAccess::make(std::shared_ptr<const Image::Bitmap> bmp, double scale, Orientation o) {
    if (!bmp) return {};
    auto frames = std::make_shared<Image::Frames>();
    frames->bitmaps.push_back(std::move(bmp));
    frames->delays.push_back(0);
    return Image(std::move(frames), 0, scale, o);
}

Image ImageAccess::make(std::shared_ptr<const Image::Frames> frames, double scale, Orientation o) {
    if (!frames || frames->bitmaps.empty()) return {};
    return Image(std::move(frames), 0, scale, o);
}

Image ImageAccess::makeReduced(std::shared_ptr<const Image::Bitmap> bmp, double scale, Orientation o,
                               int sourceWidth, int sourceHeight) {
    if (!bmp) return {};
    auto frames = std::make_shared<Image::Frames>();
    frames->bitmaps.push_back(std::move(bmp));
    frames->delays.push_back(0);
    frames->sourceWidth = sourceWidth;
    frames->sourceHeight = sourceHeight;
    return Image(std::move(frames), 0, scale, o);
}

cairo_surface_t* ImageAccess::surface(const Image& img) {
    const Image::Bitmap* b = img.bitmap();
    if (!b) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create_for_data(const_cast<uint8_t*>(b->pixels.get()),
                                                            b->hasAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                                            b->width, b->height, b->stride);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

Image::Image() = default;

Image::Image(std::shared_ptr<const Frames> frames, size_t index, double scale, Orientation o)
    : frames_(std::move(frames)), index_(index), scale_(scale > 0 ? scale : 1.0), orientation_(o) {}

const Image::Bitmap* Image::bitmap() const noexcept {
    if (!frames_ || index_ >= frames_->bitmaps.size()) return nullptr;
    return frames_->bitmaps[index_].get();
}

bool Image::isNull() const noexcept { return bitmap() == nullptr; }
int Image::pixelWidth() const noexcept { return bitmap() ? bitmap()->width : 0; }
int Image::pixelHeight() const noexcept { return bitmap() ? bitmap()->height : 0; }
bool Image::hasAlpha() const noexcept { return bitmap() && bitmap()->hasAlpha; }
int Image::sourcePixelWidth() const noexcept {
    return frames_ && frames_->sourceWidth > 0 && bitmap() ? frames_->sourceWidth : pixelWidth();
}
int Image::sourcePixelHeight() const noexcept {
    return frames_ && frames_->sourceHeight > 0 && bitmap() ? frames_->sourceHeight : pixelHeight();
}
int64_t Image::pixelBytes() const noexcept {
    if (!frames_) return 0;
    int64_t bytes = 0;
    const Bitmap* last = nullptr;
    for (const auto& b : frames_->bitmaps) {
        if (!b || b.get() == last) continue;
        bytes += int64_t(b->stride) * b->height;
        last = b.get();
    }
    return bytes;
}
const uint8_t* Image::data() const noexcept { return bitmap() ? bitmap()->pixels.get() : nullptr; }
int Image::stride() const noexcept { return bitmap() ? bitmap()->stride : 0; }

namespace {
bool quarterTurn(Orientation o) {
    return o == Orientation::Left || o == Orientation::Right || o == Orientation::LeftMirrored ||
           o == Orientation::RightMirrored;
}
}  // namespace

Size Image::size() const noexcept {
    double w = pixelWidth() / scale_, h = pixelHeight() / scale_;
    return quarterTurn(orientation_) ? Size(h, w) : Size(w, h);
}

uint32_t Image::pixelARGB(int x, int y) const noexcept {
    const Bitmap* b = bitmap();
    if (!b || x < 0 || y < 0 || x >= b->width || y >= b->height) return 0;
    uint32_t p = b->row(y)[x];
    if (!b->hasAlpha) p |= 0xff000000u;
    return unpremultiply(p);
}

Color Image::pixel(int x, int y) const noexcept {
    uint32_t p = pixelARGB(x, y);
    return Color(((p >> 16) & 0xff) / 255.0, ((p >> 8) & 0xff) / 255.0, (p & 0xff) / 255.0, (p >> 24) / 255.0);
}

size_t Image::frameCount() const noexcept { return frames_ ? frames_->bitmaps.size() : 0; }

Image Image::frame(size_t index) const {
    if (!frames_ || index >= frames_->bitmaps.size()) return {};
    if (frames_->bitmaps.size() == 1) return *this;
    if (frames_->sourceWidth > 0)
        return ImageAccess::makeReduced(frames_->bitmaps[index], scale_, orientation_, frames_->sourceWidth,
                                        frames_->sourceHeight);
    return ImageAccess::make(frames_->bitmaps[index], scale_, orientation_);
}

double Image::frameDelay(size_t index) const noexcept {
    if (!frames_ || index >= frames_->delays.size()) return 0;
    return frames_->delays[index];
}

double Image::duration() const noexcept {
    double d = 0;
    if (frames_)
        for (double v : frames_->delays) d += v;
    return d;
}

int Image::loopCount() const noexcept { return frames_ ? frames_->loopCount : -1; }

bool Image::sameData(const Image& other) const noexcept { return bitmap() == other.bitmap(); }

const std::string& Image::name() const noexcept {
    static const std::string none;
    return name_ ? *name_ : none;
}

// ---------------------------------------------------------------- making

Image Image::fromARGB32(int width, int height, const uint8_t* data, int stride, double scale) {
    auto bmp = Bitmap::make(width, height, false);  // every row is copied in
    if (!bmp || !data) return {};
    for (int y = 0; y < height; ++y) std::memcpy(bmp->row(y), data + size_t(y) * size_t(stride), size_t(width) * 4);
    bmp->detectAlpha();
    return ImageAccess::make(std::move(bmp), scale);
}

Image Image::fromRGBA(int width, int height, const uint8_t* rgba, int stride, double scale) {
    auto bmp = Bitmap::make(width, height);
    if (!bmp || !rgba) return {};
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = rgba + size_t(y) * size_t(stride);
        uint32_t* out = bmp->row(y);
        for (int x = 0; x < width; ++x, p += 4) out[x] = premultiply(p[0], p[1], p[2], p[3]);
    }
    bmp->detectAlpha();
    return ImageAccess::make(std::move(bmp), scale);
}

Image Image::filled(int width, int height, Color color, double scale) {
    auto bmp = Bitmap::make(width, height);
    if (!bmp) return {};
    Color c = color.clamped();
    auto to8 = [](double v) { return uint8_t(std::lround(v * 255)); };
    uint32_t p = premultiply(to8(c.r), to8(c.g), to8(c.b), to8(c.a));
    for (int y = 0; y < height; ++y) std::fill_n(bmp->row(y), width, p);
    bmp->hasAlpha = (p >> 24) != 0xff;
    return ImageAccess::make(std::move(bmp), scale);
}

core::Result<Image> Image::animation(const std::vector<Image>& frames, const std::vector<double>& delays,
                                     int loopCount) {
    if (frames.empty()) return imageError(imageerr::Empty, "an animation needs frames");
    auto out = std::make_shared<Frames>();
    out->loopCount = loopCount;
    int w = frames[0].pixelWidth(), h = frames[0].pixelHeight();
    for (size_t i = 0; i < frames.size(); ++i) {
        const Bitmap* b = frames[i].bitmap();
        if (!b || b->width != w || b->height != h)
            return imageError(imageerr::Corrupt, "animation frames differ in size");
        out->bitmaps.push_back(frames[i].frames_->bitmaps[frames[i].index_]);
        out->delays.push_back(i < delays.size() ? std::max(0.0, delays[i]) : 0.0);
    }
    return ImageAccess::make(std::shared_ptr<const Frames>(std::move(out)), frames[0].scale());
}

// ---------------------------------------------------------------- decoding

ImageFormat sniffImageFormat(std::string_view b) {
    auto starts = [&](std::string_view m) { return b.size() >= m.size() && b.substr(0, m.size()) == m; };
    if (starts("\x89PNG\r\n\x1a\n")) return ImageFormat::PNG;
    if (starts("\xff\xd8\xff")) return ImageFormat::JPEG;
    if (starts("GIF87a") || starts("GIF89a")) return ImageFormat::GIF;
    if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return ImageFormat::WebP;
    return ImageFormat::Unknown;
}

Orientation orientationFromExif(int v) {
    switch (v) {
        case 2: return Orientation::UpMirrored;
        case 3: return Orientation::Down;
        case 4: return Orientation::DownMirrored;
        case 5: return Orientation::LeftMirrored;
        case 6: return Orientation::Right;
        case 7: return Orientation::RightMirrored;
        case 8: return Orientation::Left;
        default: return Orientation::Up;
    }
}

core::Result<Image> Image::decode(std::string_view bytes, const DecodeOptions& options) {
    if (bytes.empty()) return imageError(imageerr::Empty, "no bytes");
    switch (sniffImageFormat(bytes)) {
        case ImageFormat::PNG: return decodePNG(bytes, options);
        case ImageFormat::JPEG: return decodeJPEG(bytes, options);
        case ImageFormat::GIF: return decodeGIF(bytes, options);
        case ImageFormat::WebP: return decodeWebP(bytes, options);
        case ImageFormat::Unknown: break;
    }
    return imageError(imageerr::UnknownFormat, "not a PNG, JPEG, GIF or WebP picture");
}

core::Result<Size> Image::peekSize(std::string_view bytes) {
    switch (sniffImageFormat(bytes)) {
        case ImageFormat::PNG: return peekPNG(bytes);
        case ImageFormat::JPEG: return peekJPEG(bytes);
        case ImageFormat::GIF: return peekGIF(bytes);
        case ImageFormat::WebP: return peekWebP(bytes);
        case ImageFormat::Unknown: break;
    }
    return imageError(imageerr::UnknownFormat, "not a PNG, JPEG, GIF or WebP picture");
}

core::Result<Image> Image::load(const std::string& path, const DecodeOptions& options) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return imageError(imageerr::NotFound, "cannot open " + path);
    std::streamoff size = f.tellg();
    if (size < 0) return imageError(imageerr::ReadFailed, "cannot read " + path);
    if (size > kMaxImageFileBytes) return imageError(imageerr::TooLarge, "file too large: " + path);
    std::string bytes(size_t(size), '\0');
    f.seekg(0);
    if (!f.read(bytes.data(), size)) return imageError(imageerr::ReadFailed, "cannot read " + path);
    return decode(bytes, options);
}

namespace {
std::mutex& namedMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, Image>& namedCache() {
    static std::map<std::string, Image> c;
    return c;
}
// Names with no file behind them (the picture table's): not looked up on disk
// again. Bounded: forgotten all at once when full.
constexpr size_t kMaxNamesWithoutFile = 4096;
std::set<std::string>& namesWithoutFile() {
    static std::set<std::string> s;
    return s;
}
bool hasImageExtension(const std::string& name) {
    auto dot = name.rfind('.');
    auto slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = name.substr(dot + 1);
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif" || ext == "webp";
}
}  // namespace

core::Result<Image> Image::named(const std::string& name) {
    double screen = screenScale();
    std::string key = name + (screen >= 2 ? "@2" : "@1");
    {
        std::lock_guard<std::mutex> lock(namedMutex());
        auto it = namedCache().find(key);
        if (it != namedCache().end()) return it->second;
    }
    std::string root = Resources::root();
    // Under the folder it was looked up in.
    const std::string withoutFile = root + '\0' + key;
    {
        std::lock_guard<std::mutex> lock(namedMutex());
        if (namesWithoutFile().count(withoutFile)) return Pictures::image(name);
    }
    std::vector<std::pair<std::string, double>> candidates;
    if (hasImageExtension(name)) {
        std::string stem = name.substr(0, name.rfind('.')), ext = name.substr(name.rfind('.'));
        if (screen >= 2) candidates.push_back({stem + "@2x" + ext, 2.0});
        candidates.push_back({name, 1.0});
    } else {
        if (screen >= 2) candidates.push_back({name + "@2x.png", 2.0});
        candidates.push_back({name + ".png", 1.0});
    }
    core::Error lastError = imageError(imageerr::NotFound, "no image named " + name);
    for (auto& [file, scale] : candidates) {
        ZB_TRY(const std::string path, Resources::resolveInside(root, file));
        if (!std::ifstream(path)) continue;
        DecodeOptions opts;
        opts.scale = scale;
        auto img = load(path, opts);
        if (!img) {
            lastError = img.error();
            continue;
        }
        Image named = *img;
        named.name_ = std::make_shared<const std::string>(name);
        std::lock_guard<std::mutex> lock(namedMutex());
        namedCache()[key] = named;
        return named;
    }
    if (lastError.code != imageerr::NotFound) return lastError;
    // No file of that name: the picture table says what the picture is (and
    // keeps it within its own budget).
    auto listed = Pictures::image(name);
    if (listed) {
        std::lock_guard<std::mutex> lock(namedMutex());
        if (namesWithoutFile().size() >= kMaxNamesWithoutFile) namesWithoutFile().clear();
        namesWithoutFile().insert(withoutFile);
    }
    if (listed) return *listed;
    const int64_t why = listed.error().code;
    if (why == pictureerr::NotListed || why == pictureerr::NoTable) return lastError;
    return listed.error();
}

void Image::clearNamedCache() {
    std::lock_guard<std::mutex> lock(namedMutex());
    namedCache().clear();
    namesWithoutFile().clear();
}

// ---------------------------------------------------------------- new images

Image Image::withScale(double scale) const {
    if (isNull()) return {};
    return Image(frames_, index_, scale, orientation_);
}

Image Image::withOrientation(Orientation o) const {
    if (isNull()) return {};
    return Image(frames_, index_, scale_, o);
}

Image Image::upright() const {
    const Bitmap* b = bitmap();
    if (!b) return {};
    if (orientation_ == Orientation::Up) return frame(index_).withScale(scale_);
    const int W = b->width, H = b->height;
    const bool swap = quarterTurn(orientation_);
    auto out = Bitmap::make(swap ? H : W, swap ? W : H);
    if (!out) return {};
    for (int y = 0; y < H; ++y) {
        const uint32_t* in = b->row(y);
        for (int x = 0; x < W; ++x) {
            int ox, oy;
            switch (orientation_) {
                case Orientation::UpMirrored: ox = W - 1 - x, oy = y; break;
                case Orientation::Down: ox = W - 1 - x, oy = H - 1 - y; break;
                case Orientation::DownMirrored: ox = x, oy = H - 1 - y; break;
                case Orientation::LeftMirrored: ox = y, oy = x; break;
                case Orientation::Right: ox = H - 1 - y, oy = x; break;
                case Orientation::RightMirrored: ox = H - 1 - y, oy = W - 1 - x; break;
                case Orientation::Left: ox = y, oy = W - 1 - x; break;
                default: ox = x, oy = y; break;
            }
            out->row(oy)[ox] = in[x];
        }
    }
    out->hasAlpha = b->hasAlpha;
    return ImageAccess::make(std::move(out), scale_);
}

Image Image::cropped(int x, int y, int width, int height) const {
    Image src = upright();
    const Bitmap* b = src.bitmap();
    if (!b) return {};
    int x0 = std::clamp(x, 0, b->width), y0 = std::clamp(y, 0, b->height);
    int x1 = std::clamp(x + std::max(width, 0), 0, b->width), y1 = std::clamp(y + std::max(height, 0), 0, b->height);
    auto out = Bitmap::make(x1 - x0, y1 - y0);
    if (!out) return {};
    for (int r = y0; r < y1; ++r) std::memcpy(out->row(r - y0), b->row(r) + x0, size_t(x1 - x0) * 4);
    out->detectAlpha();
    return ImageAccess::make(std::move(out), scale_);
}

Image Image::centreSquare() const {
    Image src = upright();
    int w = src.pixelWidth(), h = src.pixelHeight();
    int side = std::min(w, h);
    return src.cropped((w - side) / 2, (h - side) / 2, side, side);
}

Image Image::scaledTo(int pw, int ph) const {
    Image src = upright();
    if (src.isNull() || pw <= 0 || ph <= 0) return {};
    if (pw == src.pixelWidth() && ph == src.pixelHeight()) return src;
    auto out = Bitmap::make(pw, ph);
    if (!out) return {};
    cairo_surface_t* dst = cairo_image_surface_create_for_data(out->pixels.get(), CAIRO_FORMAT_ARGB32, pw, ph,
                                                               out->stride);
    cairo_surface_t* s = ImageAccess::surface(src);
    cairo_t* cr = cairo_create(dst);
    cairo_scale(cr, double(pw) / src.pixelWidth(), double(ph) / src.pixelHeight());
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    cairo_surface_flush(dst);
    cairo_surface_destroy(dst);
    out->hasAlpha = src.hasAlpha();
    if (out->hasAlpha) out->detectAlpha();
    return ImageAccess::make(std::move(out), scale_);
}

Image Image::scaledToLongerSide(int longerSide, bool enlarge) const {
    Image src = upright();
    int w = src.pixelWidth(), h = src.pixelHeight();
    if (src.isNull() || longerSide <= 0) return {};
    int longer = std::max(w, h);
    if (longer <= longerSide && !enlarge) return src;
    double f = double(longerSide) / longer;
    int nw = std::max(1, int(w >= h ? longerSide : w * f));
    int nh = std::max(1, int(h > w ? longerSide : h * f));
    return src.scaledTo(nw, nh);
}

Image Image::placedIn(Size canvas, const Rect& rect, ContentMode mode) const {
    if (isNull()) return {};
    Context ctx = Context::bitmap(canvas, scale_);
    if (!ctx.valid()) return {};
    ctx.drawImage(*this, rect, mode, true);
    return ctx.makeImage();
}

Rect contentModeRect(Size img, const Rect& r, ContentMode mode) {
    double w = r.width(), h = r.height();
    switch (mode) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw: return r;
        case ContentMode::AspectFit:
        case ContentMode::AspectFill: {
            if (img.width <= 0 || img.height <= 0) return r;
            double sx = w / img.width, sy = h / img.height;
            double s = mode == ContentMode::AspectFit ? std::min(sx, sy) : std::max(sx, sy);
            double nw = img.width * s, nh = img.height * s;
            return {r.x() + (w - nw) / 2, r.y() + (h - nh) / 2, nw, nh};
        }
        default: break;
    }
    double iw = img.width, ih = img.height;
    double cx = r.x() + (w - iw) / 2, cy = r.y() + (h - ih) / 2;
    double left = r.x(), right = r.x() + w - iw, top = r.y(), bottom = r.y() + h - ih;
    switch (mode) {
        case ContentMode::Center: return {cx, cy, iw, ih};
        case ContentMode::Top: return {cx, top, iw, ih};
        case ContentMode::Bottom: return {cx, bottom, iw, ih};
        case ContentMode::Left: return {left, cy, iw, ih};
        case ContentMode::Right: return {right, cy, iw, ih};
        case ContentMode::TopLeft: return {left, top, iw, ih};
        case ContentMode::TopRight: return {right, top, iw, ih};
        case ContentMode::BottomLeft: return {left, bottom, iw, ih};
        case ContentMode::BottomRight: return {right, bottom, iw, ih};
        default: return r;
    }
}

}  // namespace gfx
