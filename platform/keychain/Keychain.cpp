/*
 * Keeps secrets by service and account, with the same name rules in front of whichever backend
 * holds them. Each get, add, update, set or remove checks the names, fetches the backend, which
 * the shared instance picks on first use, and ends in that backend's find, store or erase. Writers
 * hold writeMutex_ across their whole find-then-store sequence, while backendMutex_ covers just
 * the backend pointer and its first choice.
 */
#include "keychain/Keychain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace keychain {

namespace {

core::Error error(Code code, std::string message) {
    return core::Error(kErrorDomain, code, std::move(message));
}

// Overwrites the bytes of a secret before its memory is given back.
void wipe(core::Bytes& bytes) {
    if (!bytes.empty()) {
        // Writes through a volatile pointer must be carried out; plain ones could be optimised
        // away because the bytes are not read again.
        volatile char* p = bytes.data();
        for (size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
    }
    bytes.clear();
}

// Strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size(), i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        // 0xC0 and 0xC1 could only start overlong two-byte forms, so starting at 0xC2 leaves no
        // length 2 case for the range check below.
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Needs the whole code point: E0 80 80 decodes to 0 and is overlong, ED A0 80 gives the
        // surrogate 0xD800, and F4 90 80 80 gives 0x110000, past the end.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// Service and account become lookup attributes of the Secret Service, which
// carries them as NUL-terminated UTF-8: both backends take the same rules so a
// name that works in tests also works on the desktop.
core::Status checkNames(const std::string& service, const std::string& account) {
    // An empty service is allowed; only the account must have text.
    if (account.empty()) return error(BadParameter, "the account of a keychain item is empty");
    for (const std::string* s : {&service, &account}) {
        if (s->find('\0') != std::string::npos)
            return error(BadParameter, "a keychain item name contains a NUL byte");
        if (!validUtf8(*s)) return error(BadParameter, "a keychain item name is not UTF-8 text");
    }
    return core::okStatus();
}

class MemoryBackend final : public Backend {
public:
    ~MemoryBackend() override {
        for (auto& [key, secret] : items_) wipe(secret);
    }
    const char* name() const override { return "memory"; }
    bool persistent() const override { return false; }

    core::Result<core::Bytes> find(const std::string& service, const std::string& account) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = items_.find({service, account});
        if (it == items_.end()) return error(NotFound, "no keychain item for this service and account");
        return it->second;
    }

    core::Status store(const std::string& service, const std::string& account,
                       const core::Bytes& secret) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& slot = items_[{service, account}];
        // Wiped before the assignment, which may free the old buffer with the secret still in it.
        // For a new item the slot is empty and this does nothing.
        wipe(slot);
        slot = secret;
        return core::okStatus();
    }

    core::Status erase(const std::string& service, const std::string& account) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = items_.find({service, account});
        if (it == items_.end()) return error(NotFound, "no keychain item for this service and account");
        wipe(it->second);
        items_.erase(it);
        return core::okStatus();
    }

private:
    std::mutex mutex_;
    // The pair keeps the two names apart, so "a" with "bc" and "ab" with "c" are different items.
    std::map<std::pair<std::string, std::string>, core::Bytes> items_;
};

// The shared keychain's first choice of a backend.
std::unique_ptr<Backend> chooseBackend() {
    const char* forced = std::getenv("ZB_KEYCHAIN");
    bool memoryAsked = forced && std::strcmp(forced, "memory") == 0;
    if (!memoryAsked) {
        // May block while the service is contacted. A failure of any kind leads to the memory
        // store, and its error is not passed on.
        auto opened = openSecretService();
        if (opened.ok()) return std::move(opened.value());
    }
    std::fputs(memoryAsked ? "zubrik: keychain kept in memory (ZB_KEYCHAIN=memory); passwords will not be kept after exit\n"
                           : "zubrik: no keychain service is available; passwords will not be kept after exit\n",
               stderr);
    return makeMemoryBackend();
}

}  // namespace

std::unique_ptr<Backend> makeMemoryBackend() { return std::make_unique<MemoryBackend>(); }

Keychain::Keychain(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {
    if (!backend_) backend_ = makeMemoryBackend();
}

// Leaves backend_ empty so that the first call to backend() makes the choice; a useInMemory()
// before that means the Secret Service is not contacted.
Keychain::Keychain(LazyTag) {}

Keychain::~Keychain() = default;

Keychain& Keychain::shared() {
    static Keychain instance{LazyTag{}};
    return instance;
}

void Keychain::useInMemory() { shared().replaceBackend(makeMemoryBackend()); }

std::shared_ptr<Backend> Keychain::backend() {
    std::lock_guard<std::mutex> lock(backendMutex_);
    // Chosen under the lock, so threads arriving together wait for one choice and share it. The
    // returned shared_ptr keeps the backend alive for a running call even if replaceBackend swaps
    // it meanwhile.
    if (!backend_) backend_ = chooseBackend();
    return backend_;
}

void Keychain::replaceBackend(std::unique_ptr<Backend> backend) {
    // Waits for a running write to finish. Writers call backend() before they take writeMutex_, so
    // they never hold the two locks in the opposite order.
    std::lock_guard<std::mutex> writes(writeMutex_);
    std::lock_guard<std::mutex> lock(backendMutex_);
    backend_ = std::move(backend);
}

core::Result<core::Bytes> Keychain::get(const std::string& service, const std::string& account) {
    ZB_TRY_STATUS(checkNames(service, account));
    // Takes no write lock, so a read does not wait for writers here; the backend must guard its
    // own data.
    return backend()->find(service, account);
}

core::Status Keychain::add(const std::string& service, const std::string& account, const core::Bytes& secret) {
    ZB_TRY_STATUS(checkNames(service, account));
    auto b = backend();
    std::lock_guard<std::mutex> lock(writeMutex_);
    auto existing = b->find(service, account);
    if (existing.ok()) {
        wipe(existing.value());
        return error(Duplicate, "a keychain item for this service and account exists already");
    }
    // Only NotFound proves the place is free. Storing after another error, such as a locked
    // keyring, could replace an item that exists.
    if (!existing.error().is(kErrorDomain, NotFound)) return existing.error();
    return b->store(service, account, secret);
}

core::Status Keychain::update(const std::string& service, const std::string& account, const core::Bytes& secret) {
    ZB_TRY_STATUS(checkNames(service, account));
    auto b = backend();
    std::lock_guard<std::mutex> lock(writeMutex_);
    // Not ZB_TRY: moving the secret out would leave a copy behind unwiped.
    auto existing = b->find(service, account);
    if (!existing.ok()) return existing.error();
    wipe(existing.value());
    return b->store(service, account, secret);
}

core::Status Keychain::set(const std::string& service, const std::string& account, const core::Bytes& secret) {
    ZB_TRY_STATUS(checkNames(service, account));
    auto b = backend();
    // Needed even for a single store: without it a set could land between add's find and store and
    // be overwritten.
    std::lock_guard<std::mutex> lock(writeMutex_);
    return b->store(service, account, secret);
}

core::Status Keychain::remove(const std::string& service, const std::string& account) {
    ZB_TRY_STATUS(checkNames(service, account));
    auto b = backend();
    // Keeps a removal from falling between update's find and store, which would create the item
    // again.
    std::lock_guard<std::mutex> lock(writeMutex_);
    return b->erase(service, account);
}

// Also triggers the first choice, so it can block and print the notice like any other first call.
std::string Keychain::backendName() { return backend()->name(); }

bool Keychain::isPersistent() { return backend()->persistent(); }

}  // namespace keychain
