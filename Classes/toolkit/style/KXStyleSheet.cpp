#include "toolkit/style/KXStyleSheet.h"

#include "toolkit/style/KXDefaultStyleSheet.h"
#include "ui/Application.h"

namespace {

std::shared_ptr<KXStyleSheet>& globalSlot() {
    static std::shared_ptr<KXStyleSheet> sheet;
    return sheet;
}

}  // namespace

std::shared_ptr<KXStyleSheet> KXStyleSheet::globalStyleSheet() {
    std::shared_ptr<KXStyleSheet>& slot = globalSlot();
    if (!slot) slot = std::make_shared<KXDefaultStyleSheet>();
    return slot;
}

void KXStyleSheet::setGlobalStyleSheet(std::shared_ptr<KXStyleSheet> sheet) {
    std::shared_ptr<KXStyleSheet>& slot = globalSlot();
    if (slot == sheet) return;
    // Keep the old sheet alive until the slot has the new one, so that its
    // destruction sees a consistent slot.
    std::shared_ptr<KXStyleSheet> old = std::move(slot);
    slot = std::move(sheet);
}

KXStyleSheet::KXStyleSheet() {
    memoryWarning_ = core::NotificationCenter::shared().addObserver(
        ui::kApplicationDidReceiveMemoryWarningNotification, nullptr,
        [this](const core::Notification&) { didReceiveMemoryWarning(); }, this);
}

KXStyleSheet::~KXStyleSheet() { memoryWarning_.remove(); }

KXStylePtr KXStyleSheet::styleWithSelector(const std::string& name) { return styleWithSelector(name, 0); }

KXStylePtr KXStyleSheet::styleWithSelector(const std::string& name, unsigned state) {
    const std::string key = cacheKey(name, state);
    if (styles_) {
        auto hit = styles_->find(key);
        if (hit != styles_->end()) return hit->second;
    }
    auto builder = builders_.find(name);
    if (builder == builders_.end()) return nullptr;
    KXStylePtr style = builder->second(state);
    if (!style) return nullptr;
    if (!styles_) styles_.emplace();
    (*styles_)[key] = style;
    return style;
}

KXStylePtr KXStyleSheet::buildStyle(const std::string& name, unsigned state) const {
    auto builder = builders_.find(name);
    return builder == builders_.end() ? nullptr : builder->second(state);
}

void KXStyleSheet::freeMemory() { styles_.reset(); }

void KXStyleSheet::didReceiveMemoryWarning() { freeMemory(); }

void KXStyleSheet::setBuilder(const std::string& name, Builder builder) {
    if (builder) {
        builders_[name] = std::move(builder);
    } else {
        builders_.erase(name);
    }
}

bool KXStyleSheet::hasBuilder(const std::string& name) const { return builders_.count(name) != 0; }

std::string KXStyleSheet::cacheKey(const std::string& name, unsigned state) {
    return state == 0 ? name : name + std::to_string(state);
}

bool KXStyleSheet::hasCachedStyle(const std::string& key) const { return styles_ && styles_->count(key) != 0; }
