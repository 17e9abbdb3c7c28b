#include "toolkit/loading/KXURLCache.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "core/DateFormat.h"
#include "core/Files.h"
#include "core/Notifications.h"
#include "crypto/Crypto.h"
#include "graphics/Pictures.h"
#include "graphics/Resources.h"
#include "toolkit/loading/KXResourceURL.h"
#include "ui/Application.h"
#include "ui/PictureBudget.h"

namespace {

// Images of this many pixels or more are not kept in memory.
constexpr double kLargeImagePixels = 240000;
constexpr double kDefaultInvalidationAge = 24 * 60 * 60;
// The largest data file read back; the request queue stores far less.
constexpr size_t kMaxDataFileBytes = 64u * 1024 * 1024;
// Bundle addresses remembered as missing, at most.
constexpr size_t kMaxRememberedMisses = 4096;

}  // namespace

struct KXURLCache::Impl {
    std::string name;
    std::string cachePath;
    mutable std::mutex mutex;
    // An image kept in memory and its share of the budget of decoded pictures.
    struct Kept {
        gfx::Image image;
        core::LruBudget::Entry share;
    };
    std::map<std::string, Kept, std::less<>> images;
    // Bundle addresses that gave no image, and the resource folder they were
    // looked up in: the bundle does not change while the program runs, so a
    // missing smiley is not looked for on disk again at every use.
    std::set<std::string, std::less<>> bundleMisses;
    std::string bundleMissesRoot;
    double invalidationAge = kDefaultInvalidationAge;
    core::Observation memoryWarning;
};

KXURLCache& KXURLCache::sharedCache() {
    // Never destroyed: views may still ask for icons while the program exits.
    static KXURLCache* shared = new KXURLCache("KXKit");
    return *shared;
}

KXURLCache::KXURLCache(std::string name) : d_(std::make_shared<Impl>()) {
    d_->name = std::move(name);
    d_->cachePath = cachePathWithName(d_->name);
    d_->memoryWarning = core::NotificationCenter::shared().addObserver(
        ui::kApplicationDidReceiveMemoryWarningNotification, nullptr,
        [impl = d_.get()](const core::Notification&) {
            std::lock_guard lock(impl->mutex);
            impl->images.clear();
        });
}

KXURLCache::~KXURLCache() = default;

std::string KXURLCache::cachePathWithName(std::string_view name) {
    core::Result<std::string> path = core::safeJoin(core::Paths::cache(), name);
    if (!path) {
        std::fprintf(stderr, "KXURLCache: refused cache name: %s\n", path.error().message.c_str());
        return core::Paths::cache() + "/KXKit";
    }
    core::Status made = core::createDirectories(*path, core::Access::Private);
    if (!made) std::fprintf(stderr, "createDirectoryAtPath error: %s\n", made.error().message.c_str());
    return *path;
}

const std::string& KXURLCache::name() const { return d_->name; }

const std::string& KXURLCache::cachePath() const { return d_->cachePath; }

std::string KXURLCache::keyForURL(std::string_view url) { return crypto::md5Hex(url); }

core::Result<std::string> KXURLCache::cachePathForKey(std::string_view key) const {
    return core::safeJoin(d_->cachePath, key);
}

gfx::Image KXURLCache::imageForURL(std::string_view url, bool fromDisk) {
    {
        std::lock_guard lock(d_->mutex);
        auto it = d_->images.find(url);
        if (it != d_->images.end()) {
            it->second.share.touch();
            return it->second.image;
        }
    }
    if (!fromDisk) return gfx::Image();

    const bool bundle = KXIsBundleURL(url);
    if (!bundle && !KXIsDocumentsURL(url)) return gfx::Image();
    std::string root;
    if (bundle) {
        root = gfx::Resources::root();
        std::lock_guard lock(d_->mutex);
        if (d_->bundleMissesRoot != root) {
            d_->bundleMisses.clear();
            d_->bundleMissesRoot = root;
        }
        if (d_->bundleMisses.count(url)) return gfx::Image();
    }
    auto missing = [&] {
        if (!bundle) return gfx::Image();
        std::lock_guard lock(d_->mutex);
        if (d_->bundleMissesRoot != root) return gfx::Image();
        if (d_->bundleMisses.size() >= kMaxRememberedMisses) d_->bundleMisses.clear();
        d_->bundleMisses.emplace(url);
        return gfx::Image();
    };
    core::Result<std::string> path = KXPathForResourceURL(url);
    if (path && bundle && !core::fileExists(*path)) {
        // No file: the program's picture table may draw the picture.
        auto listed = gfx::Pictures::image(KXBundlePath(url));
        if (!listed) return missing();
        storeImage(*listed, url);
        return *listed;
    }
    if (!path || !core::fileExists(*path) || core::isDirectory(*path)) return missing();

    core::Result<gfx::Image> image = gfx::Image::load(*path);
    if (!image) return missing();
    storeImage(*image, url);
    return *image;
}

void KXURLCache::storeImage(const gfx::Image& image, std::string_view url) {
    if (image.isNull()) return;
    const gfx::Size size = image.size();
    if (static_cast<double>(static_cast<int64_t>(size.width * size.height)) >= kLargeImagePixels) return;
    // Into the budget before the table's lock is taken: making room may take
    // other images out of this table.
    const std::string key(url);
    auto released = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<Impl> weak = d_;
    core::LruBudget::Entry share = ui::decodedPictureBudget().add(image.pixelBytes(), [weak, key, released] {
        released->store(true);
        auto impl = weak.lock();
        if (!impl) return;
        Impl::Kept dropped;  // let go of after the lock
        std::lock_guard lock(impl->mutex);
        auto it = impl->images.find(key);
        if (it == impl->images.end() || it->second.share.active()) return;
        dropped = std::move(it->second);
        impl->images.erase(it);
    });
    Impl::Kept replaced;  // let go of after the lock
    std::lock_guard lock(d_->mutex);
    if (released->load()) return;  // another image made room with it before it was in the table
    auto it = d_->images.find(key);
    if (it != d_->images.end()) replaced = std::move(it->second);
    d_->images.insert_or_assign(key, Impl::Kept{image, std::move(share)});
}

void KXURLCache::removeAllImages() {
    std::lock_guard lock(d_->mutex);
    d_->images.clear();
    d_->bundleMisses.clear();
}

bool KXURLCache::hasImageForURL(std::string_view url) const {
    std::lock_guard lock(d_->mutex);
    return d_->images.find(url) != d_->images.end();
}

core::Status KXURLCache::storeData(std::string_view data, std::string_view key) {
    core::Result<std::string> path = cachePathForKey(key);
    if (!path) return path.error();
    return core::writeFileAtomic(*path, data);
}

std::optional<core::Bytes> KXURLCache::dataForKey(std::string_view key, double maxAge, double* timestamp) const {
    core::Result<std::string> path = cachePathForKey(key);
    if (!path || !core::fileExists(*path)) return std::nullopt;
    core::Result<double> modified = core::modificationDate(*path);
    if (!modified) return std::nullopt;
    if (maxAge != 0 && core::date::now() - *modified > maxAge) return std::nullopt;
    core::Result<std::string> bytes = core::readFile(*path, kMaxDataFileBytes, core::Links::Refuse);
    if (!bytes) return std::nullopt;
    if (timestamp) *timestamp = *modified;
    return std::move(*bytes);
}

double KXURLCache::invalidationAge() const {
    std::lock_guard lock(d_->mutex);
    return d_->invalidationAge;
}

void KXURLCache::setInvalidationAge(double seconds) {
    std::lock_guard lock(d_->mutex);
    d_->invalidationAge = seconds;
}

core::Status KXURLCache::removeKey(std::string_view key) {
    ZB_TRY(const std::string path, cachePathForKey(key));
    return core::removeFile(path);
}

core::Status KXURLCache::invalidateKey(std::string_view key) {
    ZB_TRY(const std::string path, cachePathForKey(key));
    if (!core::fileExists(path)) return core::Error(core::kFilesErrorDomain, ENOENT, "no cached file for the key");
    return core::setModificationDate(path, core::date::now() - invalidationAge());
}
