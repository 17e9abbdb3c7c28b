#include "ui/SharedDrawings.h"

#include <cstring>

#include "core/MainQueue.h"
#include "graphics/Font.h"
#include "ui/PictureBudget.h"

namespace ui {

SharedDrawings& SharedDrawings::shared() {
    // Never destroyed: views may still draw while the program exits.
    static SharedDrawings* kept = new SharedDrawings();
    return *kept;
}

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
    order_.splice(order_.begin(), order_, e.at);
    e.charge.touch();
    ++hits_;
    return {e.image, &e.charge};
}

void SharedDrawings::erase(const std::string& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    bytes_ -= it->second.bytes;
    order_.erase(it->second.at);
    // Its budget entry leaves without its release running (it may be running now).
    entries_.erase(it);
}

void SharedDrawings::keep(const std::string& key, const gfx::Image& image, const SharedCharge::Hold& charge) {
    ZB_ASSERT_MAIN_THREAD();
    if (!enabled_) return;
    dropFontsChanged();
    if (image.isNull()) return;
    const int64_t bytes = int64_t(image.stride()) * image.pixelHeight();
    if (bytes > kMaxEntryBytes) return;
    erase(key);
    while (!order_.empty() && (bytes_ + bytes > kMaxBytes || entries_.size() >= kMaxCount)) erase(order_.back());
    // The budget lets it go: out of the cache (the views keep their copies
    // until their own parts are let go too).
    auto release = [this, key] { erase(key); };
    SharedCharge::Hold part = charge.share(false, release);
    // Making room for a charge of its own may let this very drawing go (a
    // budget smaller than it): then it is not kept.
    if (!part.active()) part = SharedCharge::add(drawingBudget(), bytes, false, release);
    if (!part.active()) return;
    order_.push_front(key);
    Entry& e = entries_[key];
    e.image = image;
    e.bytes = bytes;
    e.at = order_.begin();
    e.charge = std::move(part);
    bytes_ += bytes;
}

void SharedDrawings::setEnabled(bool on) {
    enabled_ = on;
    if (!on) clear();
}

void SharedDrawings::keepAtMost(int64_t bytes) {
    ZB_ASSERT_MAIN_THREAD();
    while (!order_.empty() && bytes_ > bytes) erase(order_.back());
}

void SharedDrawings::clear() {
    entries_.clear();
    order_.clear();
    bytes_ = 0;
}

}  // namespace ui
