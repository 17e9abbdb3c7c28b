#include "core/Settings.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "core/Clock.h"
#include "core/Files.h"
#include "core/Plist.h"
#include "core/SignalStack.h"
#include "core/StorageTrouble.h"
#include "core/Worker.h"

namespace core {

using ValueMap = std::map<std::string, Value, std::less<>>;

struct Settings::Impl {
    std::string path;
    Options options;

    mutable std::mutex m;
    ValueMap stored;    // written to the file
    // What each stored entry adds to the file (at least), and the sum over
    // every entry and the document around them.
    std::map<std::string, size_t, std::less<>> entryBytes;
    size_t fileBytes = kEmptyFileBytes;
    ValueMap memory;    // memory-only keys
    ValueMap defaults;  // registered defaults
    uint64_t version = 0;
    std::atomic<uint64_t> generation{0};  // every change of what reads answer
    uint64_t savedVersion = 0;
    uint64_t failedVersion = 0;
    // A failing write is logged once, not at every change that tries again;
    // a write that succeeds again ends the quiet.
    bool failureLogged = false;
    bool stopping = false;
    std::condition_variable cv;
    std::thread writer;

    std::mutex writeMutex;  // one file write at a time

    // The document header and the top dictionary's two lines.
    static constexpr size_t kEmptyFileBytes = plist::kXmlDocumentBytes + 16;

    // What one entry adds to the file: its key line and its value one level
    // down. Measuring stops once `limit` is passed.
    static size_t measureEntry(std::string_view key, const Value& value, size_t limit) {
        plist::ExtentLimits limits;
        limits.maxXmlBytes = limit;
        const plist::Extent e = plist::measure(value, limits, 1);
        const size_t keyLine = 2 + 11 + plist::xmlTextBytes(key);
        return e.stopped ? SIZE_MAX / 2 : e.xmlBytes + keyLine;
    }

    // Caller holds `m`. Keeps entryBytes and fileBytes in step with `stored`.
    void storedChanged(const std::string& key, std::optional<size_t> bytes) {
        auto it = entryBytes.find(key);
        if (it != entryBytes.end()) {
            fileBytes -= it->second;
            entryBytes.erase(it);
        }
        if (bytes) {
            entryBytes.emplace(key, *bytes);
            fileBytes += *bytes;
        }
    }
    void recountStored() {
        entryBytes.clear();
        fileBytes = kEmptyFileBytes;
        for (const auto& [key, v] : stored) storedChanged(key, measureEntry(key, v, SIZE_MAX));
    }

    bool memoryOnly(std::string_view key) const {
        for (const auto& p : options.memoryOnlyPrefixes) {
            if (!p.empty() && key.substr(0, p.size()) == p) return true;
        }
        return false;
    }

    // Caller holds `m`.
    void changed() {
        ++version;
        cv.notify_all();
    }

    // Caller holds `m`.
    const Value* lookup(std::string_view key) const {
        auto it = memory.find(key);
        if (it != memory.end()) return &it->second;
        it = stored.find(key);
        if (it != stored.end()) return &it->second;
        return nullptr;
    }

    Value read(std::string_view key) const {
        std::lock_guard<std::mutex> lock(m);
        if (const Value* v = lookup(key)) return *v;
        auto it = defaults.find(key);
        return it == defaults.end() ? Value() : it->second;
    }

    void load() {
        removeLeftoverTemporaries(path);
        // The file is the program's own: a link in its place is not followed.
        auto bytes = readFile(path, options.maxFileBytes, Links::Refuse);
        if (!bytes) {
            if (bytes.error().is(kFilesErrorDomain, ENOENT)) return;
            setAside(bytes.error().message);
            return;
        }
        auto value = plist::parse(*bytes, options.maxFileBytes);
        if (!value) {
            setAside(value.error().message);
            return;
        }
        if (!value->isDict()) {
            setAside("not a dictionary");
            return;
        }
        for (const auto& [key, v] : value->entries()) {
            // Values for one run that an earlier version may have written are dropped.
            if (!memoryOnly(key) && !v.isNull()) stored[key] = v;
        }
        recountStored();
    }

    void setAside(const std::string& why) {
        std::string base = path + ".damaged-" + std::to_string(static_cast<long long>(std::floor(secondsSince1970())));
        std::string target = base;
        for (int n = 1; fileExists(target) && n < 1000; ++n) target = base + "-" + std::to_string(n);
        Status moved = moveFile(path, target);
        logEdgeFailure("settings", "the settings file could not be read (" + why + ")" +
                                       (moved.ok() ? "; kept as " + target : "; it could not be set aside"));
    }

    Status flush() {
        std::lock_guard<std::mutex> writing(writeMutex);
        ValueMap snapshot;
        uint64_t v;
        {
            std::lock_guard<std::mutex> lock(m);
            if (version == savedVersion) return okStatus();
            snapshot = stored;
            v = version;
        }
        Value dict = Value::dict();
        for (auto& [key, value] : snapshot) dict.set(key, std::move(value));
        snapshot.clear();
        Status result = okStatus();
        auto xml = plist::toXml(dict);
        if (!xml) {
            result = xml.error();
        } else if (xml->size() > options.maxFileBytes) {
            // Never reached while the entries are measured as they are set; a
            // file this large would be set aside at the next start, so the old
            // one stays.
            result = Error(kSettingsErrorDomain, kSettingsTooLarge,
                           "the settings file would be larger than " + std::to_string(options.maxFileBytes) + " bytes");
        } else {
            auto slash = path.rfind('/');
            if (slash != std::string::npos && slash > 0) result = createDirectories(path.substr(0, slash), Access::Private);
            if (result.ok()) result = writeFileAtomic(path, *xml, Access::Private);
            // The disk refused (full, read-only): the values stay in memory
            // for this run, and the user is told once.
            if (!result.ok()) noteStorageRefused(result.error());
        }
        std::lock_guard<std::mutex> lock(m);
        if (result.ok()) {
            savedVersion = std::max(savedVersion, v);
            failureLogged = false;
        } else {
            // Retried with the next change, by synchronize() or at the end.
            failedVersion = v;
            if (!failureLogged) {
                failureLogged = true;
                logEdgeFailure("settings", "could not write the settings file: " + result.error().message +
                                               " (further failures are not logged until a write succeeds)");
            }
        }
        return result;
    }

    void writerLoop() {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            cv.wait(lock, [&] { return stopping || (version != savedVersion && version != failedVersion); });
            if (stopping) return;
            // Gather the changes of the next moment into one write.
            cv.wait_for(lock, std::chrono::duration<double>(options.flushDelay), [&] { return stopping; });
            if (stopping) return;
            lock.unlock();
            // A failed write is logged by flush and tried again with the next change.
            (void)flush();
            lock.lock();
        }
    }
};

Settings& Settings::shared() {
    // Never destroyed (workers may still use it while the program exits); the
    // last changes are written by an exit handler.
    static Settings* settings = [] {
        auto* s = new Settings(Paths::config() + "/settings.plist");
        // A failure is logged; at exit nothing more can be done about it.
        std::atexit([] { (void)Settings::shared().synchronize(); });
        return s;
    }();
    return *settings;
}

Settings::Settings(std::string filePath) : Settings(std::move(filePath), Options()) {}

Settings::Settings(std::string filePath, Options options) : impl_(std::make_unique<Impl>()) {
    impl_->path = std::move(filePath);
    if (!(options.flushDelay >= 0)) options.flushDelay = 0;
    impl_->options = std::move(options);
    impl_->load();
    impl_->writer = std::thread([impl = impl_.get()] {
        ThreadSignalStack signalStack;
        impl->writerLoop();
    });
}

Settings::~Settings() {
    {
        std::lock_guard<std::mutex> lock(impl_->m);
        impl_->stopping = true;
    }
    impl_->cv.notify_all();
    impl_->writer.join();
    // The last chance to write: a failure is logged, and there is no caller to tell.
    (void)impl_->flush();
}

Value Settings::valueForKey(std::string_view key) const { return impl_->read(key); }

bool Settings::boolForKey(std::string_view key, bool fallback) const {
    Value v = impl_->read(key);
    return v.isNull() ? fallback : v.boolValue();
}

int64_t Settings::integerForKey(std::string_view key, int64_t fallback) const {
    Value v = impl_->read(key);
    return v.isNull() ? fallback : v.integerValue();
}

int64_t Settings::integerInRange(std::string_view key, int64_t lo, int64_t hi, int64_t fallback) const {
    return impl_->read(key).integerInRange(lo, hi, fallback);
}

double Settings::doubleForKey(std::string_view key, double fallback) const {
    Value v = impl_->read(key);
    return v.isNull() ? fallback : v.doubleValue();
}

std::string Settings::stringForKey(std::string_view key, std::string fallback) const {
    Value v = impl_->read(key);
    if (v.isString()) return v.str();
    if (v.isNumber()) return v.stringValue();
    return fallback;
}

Value Settings::arrayForKey(std::string_view key) const {
    Value v = impl_->read(key);
    return v.isArray() ? v : Value();
}

Value Settings::dictForKey(std::string_view key) const {
    Value v = impl_->read(key);
    return v.isDict() ? v : Value();
}

Value Settings::dataForKey(std::string_view key) const {
    Value v = impl_->read(key);
    return v.isData() ? v : Value();
}

Value Settings::dateForKey(std::string_view key) const {
    Value v = impl_->read(key);
    return v.isDate() ? v : Value();
}

bool Settings::exists(std::string_view key) const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->lookup(key) != nullptr;
}

Status Settings::trySet(std::string_view key, Value value) {
    if (value.isNull()) {
        remove(key);
        return okStatus();
    }
    Value old;  // released after the lock
    // Measured before taking the lock (the value may be large); what the
    // file may still take is checked again under it.
    const size_t bytes = Impl::measureEntry(key, value, impl_->options.maxFileBytes);
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->generation.fetch_add(1, std::memory_order_release);
    if (impl_->memoryOnly(key)) {
        auto it = impl_->memory.find(key);
        if (it != impl_->memory.end()) {
            old = std::move(it->second);
            it->second = std::move(value);
        } else {
            impl_->memory.emplace(std::string(key), std::move(value));
        }
        return okStatus();
    }
    const std::string name(key);
    auto sized = impl_->entryBytes.find(key);
    const size_t others = impl_->fileBytes - (sized == impl_->entryBytes.end() ? 0 : sized->second);
    if (bytes > impl_->options.maxFileBytes || others + bytes > impl_->options.maxFileBytes)
        return Error(kSettingsErrorDomain, kSettingsTooLarge,
                     "the value of \"" + name + "\" would take the settings file past its limit of " +
                         std::to_string(impl_->options.maxFileBytes) + " bytes");
    auto it = impl_->stored.find(key);
    if (it != impl_->stored.end()) {
        old = std::move(it->second);
        it->second = std::move(value);
    } else {
        impl_->stored.emplace(name, std::move(value));
    }
    impl_->storedChanged(name, bytes);
    impl_->changed();
    return okStatus();
}

void Settings::set(std::string_view key, Value value) {
    Status status = trySet(key, std::move(value));
    if (!status.ok()) logEdgeFailure("settings", status.error().message);
}

void Settings::remove(std::string_view key) {
    Value old;
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->generation.fetch_add(1, std::memory_order_release);
    if (auto it = impl_->memory.find(key); it != impl_->memory.end()) {
        old = std::move(it->second);
        impl_->memory.erase(it);
    }
    if (auto it = impl_->stored.find(key); it != impl_->stored.end()) {
        old = std::move(it->second);
        impl_->storedChanged(it->first, std::nullopt);
        impl_->stored.erase(it);
        impl_->changed();
    }
}

namespace {

// Erases the keys with `prefix`; answers how many went.
size_t erasePrefix(ValueMap& map, std::string_view prefix, std::vector<Value>& dropped) {
    size_t n = 0;
    for (auto it = map.lower_bound(prefix); it != map.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
        dropped.push_back(std::move(it->second));
        it = map.erase(it);
        ++n;
    }
    return n;
}

template <class Map>
void collectPrefix(const Map& map, std::string_view prefix, std::vector<std::string>& out) {
    for (auto it = map.lower_bound(prefix); it != map.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        out.push_back(it->first);
}

}  // namespace

void Settings::removeKeysWithPrefix(std::string_view prefix) {
    std::vector<Value> dropped;
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->generation.fetch_add(1, std::memory_order_release);
    erasePrefix(impl_->memory, prefix, dropped);
    if (erasePrefix(impl_->stored, prefix, dropped) > 0) {
        std::vector<std::string> gone;
        collectPrefix(impl_->entryBytes, prefix, gone);
        for (const std::string& key : gone) impl_->storedChanged(key, std::nullopt);
        impl_->changed();
    }
}

void Settings::eraseAll() { removeKeysWithPrefix(""); }

void Settings::registerDefaults(const Value& dict) {
    if (!dict.isDict()) return;
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->generation.fetch_add(1, std::memory_order_release);
    for (const auto& [key, value] : dict.entries()) {
        if (value.isNull()) impl_->defaults.erase(key);
        else impl_->defaults[key] = value;
    }
}

std::vector<std::string> Settings::keysWithPrefix(std::string_view prefix) const {
    std::vector<std::string> keys;
    {
        std::lock_guard<std::mutex> lock(impl_->m);
        collectPrefix(impl_->stored, prefix, keys);
        collectPrefix(impl_->memory, prefix, keys);
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

std::vector<std::string> Settings::allKeys() const { return keysWithPrefix(""); }

void Settings::setMemoryOnlyPrefixes(std::vector<std::string> prefixes) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->generation.fetch_add(1, std::memory_order_release);
    impl_->options.memoryOnlyPrefixes = std::move(prefixes);
    bool moved = false;
    for (auto it = impl_->stored.begin(); it != impl_->stored.end();) {
        if (impl_->memoryOnly(it->first)) {
            impl_->memory[it->first] = std::move(it->second);
            it = impl_->stored.erase(it);
            moved = true;
        } else {
            ++it;
        }
    }
    for (auto it = impl_->memory.begin(); it != impl_->memory.end();) {
        if (!impl_->memoryOnly(it->first)) {
            impl_->stored[it->first] = std::move(it->second);
            it = impl_->memory.erase(it);
            moved = true;
        } else {
            ++it;
        }
    }
    if (moved) {
        impl_->recountStored();
        impl_->changed();
    }
}

Status Settings::synchronize() { return impl_->flush(); }

const std::string& Settings::filePath() const { return impl_->path; }

uint64_t Settings::changeCount() const { return impl_->generation.load(std::memory_order_acquire); }

}  // namespace core
