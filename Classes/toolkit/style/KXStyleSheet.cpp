#include "toolkit/style/KXStyleSheet.h"

#include <atomic>
#include <mutex>

#include "toolkit/style/KXDefaultStyleSheet.h"
#include "ui/Application.h"

namespace {

std::shared_ptr<KXStyleSheet>& globalSlot() {
    static std::shared_ptr<KXStyleSheet> sheet;
    return sheet;
}

std::mutex& globalSlotLock() {
    static std::mutex lock;
    return lock;
}

// The sheets' tables (builders and kept styles) are asked for from any
// thread (a post's text is measured on a worker): one lock for every sheet,
// recursive because a builder may ask its sheet for the styles it is made
// of.
std::recursive_mutex& sheetTablesLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::atomic<uint64_t>& sheetGeneration() {
    static std::atomic<uint64_t> generation{1};
    return generation;
}

void sheetChanged() { sheetGeneration().fetch_add(1, std::memory_order_relaxed); }

}  // namespace

std::shared_ptr<KXStyleSheet> KXStyleSheet::globalStyleSheet() {
    {
        std::lock_guard<std::mutex> hold(globalSlotLock());
        if (globalSlot()) return globalSlot();
    }
    // Made outside the lock (a sheet's making takes the tables' lock, which
    // a builder holds while it asks for the global sheet); a sheet installed
    // meanwhile wins.
    std::shared_ptr<KXStyleSheet> made = std::make_shared<KXDefaultStyleSheet>();
    std::lock_guard<std::mutex> hold(globalSlotLock());
    std::shared_ptr<KXStyleSheet>& slot = globalSlot();
    if (!slot) {
        slot = std::move(made);
        sheetChanged();
    }
    return slot;
}

void KXStyleSheet::setGlobalStyleSheet(std::shared_ptr<KXStyleSheet> sheet) {
    // The old sheet is let go after the slot has the new one and the lock is
    // released, so that its destruction sees a consistent slot.
    std::shared_ptr<KXStyleSheet> old;
    std::lock_guard<std::mutex> hold(globalSlotLock());
    std::shared_ptr<KXStyleSheet>& slot = globalSlot();
    if (slot == sheet) return;
    old = std::move(slot);
    slot = std::move(sheet);
    sheetChanged();
}

uint64_t KXStyleSheet::generation() { return sheetGeneration().load(std::memory_order_relaxed); }

KXStyleSheet::KXStyleSheet() {
    memoryWarning_ = core::NotificationCenter::shared().addObserver(
        ui::kApplicationDidReceiveMemoryWarningNotification, nullptr,
        [this](const core::Notification&) { didReceiveMemoryWarning(); }, this);
}

KXStyleSheet::~KXStyleSheet() { memoryWarning_.remove(); }

KXStylePtr KXStyleSheet::styleWithSelector(const std::string& name) { return styleWithSelector(name, 0); }

KXStylePtr KXStyleSheet::styleWithSelector(const std::string& name, unsigned state) {
    std::lock_guard<std::recursive_mutex> hold(sheetTablesLock());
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
    std::lock_guard<std::recursive_mutex> hold(sheetTablesLock());
    auto builder = builders_.find(name);
    return builder == builders_.end() ? nullptr : builder->second(state);
}

void KXStyleSheet::freeMemory() {
    std::lock_guard<std::recursive_mutex> hold(sheetTablesLock());
    styles_.reset();
    sheetChanged();
}

void KXStyleSheet::didReceiveMemoryWarning() { freeMemory(); }

void KXStyleSheet::setBuilder(const std::string& name, Builder builder) {
    std::lock_guard<std::recursive_mutex> hold(sheetTablesLock());
    if (builder) {
        builders_[name] = std::move(builder);
    } else {
        builders_.erase(name);
    }
    sheetChanged();
}

bool KXStyleSheet::hasBuilder(const std::string& name) const {
    std::lock_guard<std::recursive_mutex> hold(sheetTablesLock());
    return builders_.count(name) != 0;
}

std::string KXStyleSheet::cacheKey(const std::string& name, unsigned state) {
    return state == 0 ? name : name + std::to_string(state);
}

bool KXStyleSheet::hasCachedStyle(const std::string& key) const {
    std::lock_guard<std::recursive_mutex> hold(sheetTablesLock());
    return styles_ && styles_->count(key) != 0;
}
