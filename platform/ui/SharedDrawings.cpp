#include "ui/SharedDrawings.h"

#include <cstring>

#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "graphics/Context.h"
#include "graphics/Font.h"
#include "ui/Application.h"
#include "ui/PictureBudget.h"

namespace ui {

SharedDrawings& SharedDrawings::shared() {
    // Never destroyed: views may still draw while the program exits.
    static SharedDrawings* kept = new SharedDrawings();
    return *kept;
}

SharedDrawings::SharedDrawings()
    : warning_(core::NotificationCenter::shared().addObserver(
          kApplicationDidReceiveMemoryWarningNotification, nullptr,
          // The tops' charges are pinned: the budget's own answer to the
          // warning leaves them.
          [this](const core::Notification&) {
              if (core::MainQueue::isMainThread()) keepAtMost(0);
          })) {}

std::string SharedDrawings::keyFor(std::string viewKey, const gfx::Rect& bounds, double scale) {
    const double place[] = {bounds.x(), bounds.y(), bounds.width(), bounds.height(), scale};
    viewKey.push_back('\0');
    viewKey.append(reinterpret_cast<const char*>(place), sizeof place);
    return viewKey;
}

void SharedDrawings::dropFontsChanged() {
    const uint64_t now = gfx::Font::fontsGeneration();
    if (now == fontsGeneration_) return;
    fontsGeneration_ = now;
    clear();
}

SharedDrawings::Found SharedDrawings::find(const std::string& key) {
    ZB_ASSERT_MAIN_THREAD();
    if (!enabled_) return {};
    dropFontsChanged();
    auto it = entries_.find(key);
    if (it == entries_.end() || !it->second.charge.active()) {
        ++misses_;
        return {};
    }
    Entry& e = it->second;
    std::list<std::string>& order = orderOf(e);
    order.splice(order.begin(), order, e.at);
    e.charge.touch();
    ++hits_;
    return {e.image, &e.charge};
}

void SharedDrawings::erase(const std::string& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    bytes_ -= it->second.bytes;
    if (it->second.home) homeBytes_ -= it->second.bytes;
    orderOf(it->second).erase(it->second.at);
    // Its budget entry leaves without its release running (it may be running now).
    entries_.erase(it);
}

void SharedDrawings::keep(const std::string& key, const gfx::Image& image, const SharedCharge::Hold& charge,
                          bool home) {
    ZB_ASSERT_MAIN_THREAD();
    if (!enabled_) return;
    dropFontsChanged();
    if (image.isNull()) return;
    const int64_t bytes = int64_t(image.stride()) * image.pixelHeight();
    if (bytes > kMaxEntryBytes) return;
    (void)store(
        key, image, bytes,
        [&](bool pinned, std::function<void()> release) { return charge.share(pinned, std::move(release)); },
        gfx::Image(), home);
}

bool SharedDrawings::store(const std::string& key, const gfx::Image& image, int64_t bytes,
                           const std::function<SharedCharge::Hold(bool, std::function<void()>)>& part,
                           gfx::Image source, bool home) {
    // A top stays one (a row alike further down may draw it again).
    if (auto it = entries_.find(key); it != entries_.end() && it->second.home) home = true;
    erase(key);
    std::list<std::string>& order = home ? homeOrder_ : order_;
    const int64_t most = home ? kMaxHomeBytes : kMaxBytes;
    auto kept = [&] { return home ? homeBytes_ : bytes_ - homeBytes_; };
    while (!order.empty() && kept() + bytes > most) erase(order.back());
    while (entries_.size() >= kMaxCount) erase(!order_.empty() ? order_.back() : homeOrder_.back());
    // The budget lets it go: out of the cache (the views keep their copies
    // until their own parts are let go too).
    auto release = [this, key] { erase(key); };
    // A top's part is pinned: drawings scrolled past that fill the budget
    // do not let it go (kMaxHomeBytes bounds them; a memory warning and
    // keepAtMost still do).
    SharedCharge::Hold held = part(home, release);
    // Making room for a charge of its own may let this very drawing go (a
    // budget smaller than it): then it is not kept.
    if (!held.active()) held = SharedCharge::add(drawingBudget(), bytes, home, release);
    if (!held.active()) return false;
    order.push_front(key);
    Entry& e = entries_[key];
    e.image = image;
    e.bytes = bytes;
    e.at = order.begin();
    e.charge = std::move(held);
    e.source = std::move(source);
    e.home = home;
    bytes_ += bytes;
    if (home) homeBytes_ += bytes;
    return true;
}

gfx::Image SharedDrawings::stretched(const gfx::Image& picture, int pixelWidth, int pixelHeight, double scale) {
    ZB_ASSERT_MAIN_THREAD();
    if (!enabled_ || picture.isNull() || pixelWidth <= 0 || pixelHeight <= 0) return {};
    const int64_t bytes = int64_t(pixelWidth) * 4 * pixelHeight;
    if (bytes > kMaxStretchedBytes) return {};
    // The picture's pixels name it while the entry holds it.
    const uintptr_t pixels = reinterpret_cast<uintptr_t>(picture.data());
    int64_t place[] = {int64_t(pixels), int64_t(picture.orientation()), pixelWidth, pixelHeight, 0};
    std::memcpy(&place[4], &scale, sizeof scale);
    // Shorter than any view's key (keyFor alone adds as many bytes to a
    // non-empty one): never equal to one.
    std::string key(1 + sizeof place, '\x01');
    std::memcpy(key.data() + 1, place, sizeof place);
    if (Found kept = find(key); !kept.image.isNull()) return kept.image;
    gfx::Context ctx = gfx::Context::bitmap(pixelWidth, pixelHeight, scale);
    ctx.drawImage(picture, gfx::Rect(0, 0, pixelWidth / scale, pixelHeight / scale));
    gfx::Image copy = ctx.takeImage();
    if (copy.isNull()) return {};
    (void)store(key, copy, bytes, [](bool, std::function<void()>) { return SharedCharge::Hold(); }, picture);
    return copy;
}

size_t SharedDrawings::homeCount() const { return homeOrder_.size(); }

size_t SharedDrawings::stretchedCount() const {
    size_t n = 0;
    for (const auto& [key, entry] : entries_) n += entry.source.isNull() ? 0 : 1;
    return n;
}

void SharedDrawings::setEnabled(bool on) {
    enabled_ = on;
    if (!on) clear();
}

void SharedDrawings::keepAtMost(int64_t bytes) {
    ZB_ASSERT_MAIN_THREAD();
    while (bytes_ > bytes && !(order_.empty() && homeOrder_.empty()))
        erase(!order_.empty() ? order_.back() : homeOrder_.back());
}

void SharedDrawings::clear() {
    entries_.clear();
    order_.clear();
    homeOrder_.clear();
    bytes_ = 0;
    homeBytes_ = 0;
}

}  // namespace ui
