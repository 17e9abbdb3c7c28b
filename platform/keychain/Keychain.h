// Generic-password items: a secret (any bytes) kept under a service text and an
// account text.
//
// A Keychain answers get / add / update / set / remove on top of one Backend:
// the desktop's Secret Service (libsecret) when one answers, otherwise a store
// that lives in memory only and is gone when the program exits. Nothing is ever
// written to a plain file, and no secret is ever logged.
//
// Any thread may call; writes are serialised by the Keychain's own lock, so an
// add that checks for an existing item cannot race another writer. Secret
// Service calls may block for a while (a locked keyring asks the user to unlock
// it), so callers keep them off the main thread where they can.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/Error.h"

namespace keychain {

// The error domain of every keychain failure.
inline constexpr const char* kErrorDomain = "keychain";

// Error codes. The first ones use the status numbers the credential store knows
// how to describe; the last two are our own.
enum Code : int64_t {
    NotFound = -25300,               // no item for this service and account
    Duplicate = -25299,              // add: an item already exists
    InteractionNotAllowed = -25308,  // the keyring is locked, or its unlock prompt was dismissed
    BadParameter = -50,              // an empty account, a NUL byte or text that is not UTF-8
    Unavailable = -4,                // no Secret Service, or it failed to answer properly
    Failed = -1,                     // any other failure of the store
    TimedOut = -2,                   // the Secret Service did not answer in time
};

// A place where items live. Backends answer the three primitives; the Keychain
// builds add and update on them under its write lock.
class Backend {
public:
    virtual ~Backend() = default;
    // A short name for diagnostics: "memory" or "secret-service".
    virtual const char* name() const = 0;
    // True when items outlive the process.
    virtual bool persistent() const = 0;
    // The secret, or NotFound. An empty secret is a found item.
    virtual core::Result<core::Bytes> find(const std::string& service, const std::string& account) = 0;
    // Creates the item or replaces its secret.
    virtual core::Status store(const std::string& service, const std::string& account,
                               const core::Bytes& secret) = 0;
    // Deletes the item; NotFound when there was none.
    virtual core::Status erase(const std::string& service, const std::string& account) = 0;
};

// A store in memory only: nothing reaches the disk. Replaced secrets are wiped.
std::unique_ptr<Backend> makeMemoryBackend();

struct SecretServiceOptions {
    // How long the first contact with the service may take before we give up.
    std::chrono::milliseconds probeTimeout{3000};
    // How long one later call may take (unlock prompts need a person to answer).
    std::chrono::milliseconds callTimeout{20000};
    // When the service has no default collection, ask it to create one (the
    // desktop may prompt for a keyring password); without one nothing can be stored.
    bool createDefaultCollection = true;
};

// Connects to the Secret Service on the session bus and checks that it answers
// and has a default collection to store items in. Fails with Unavailable or
// TimedOut when there is no bus, no service or no usable collection; never hangs
// longer than the time-outs allow.
core::Result<std::unique_ptr<Backend>> openSecretService(const SecretServiceOptions& options = {});

class Keychain {
public:
    // The program's keychain. On first use it picks its backend: the in-memory
    // store when the environment sets ZB_KEYCHAIN=memory, else the Secret Service
    // when one answers, else the in-memory store. When it ends up in memory it
    // says once on standard error that passwords will not be kept after exit.
    static Keychain& shared();
    // Makes shared() use a fresh, empty in-memory store from now on (tests).
    static void useInMemory();

    explicit Keychain(std::unique_ptr<Backend> backend);
    ~Keychain();
    Keychain(const Keychain&) = delete;
    Keychain& operator=(const Keychain&) = delete;

    // The secret of the item, or NotFound. An empty secret is returned as such.
    core::Result<core::Bytes> get(const std::string& service, const std::string& account);
    // Creates the item; Duplicate when one exists already (it is left unchanged).
    core::Status add(const std::string& service, const std::string& account, const core::Bytes& secret);
    // Replaces the secret of an existing item; NotFound when there is none.
    core::Status update(const std::string& service, const std::string& account, const core::Bytes& secret);
    // Creates the item or replaces its secret.
    core::Status set(const std::string& service, const std::string& account, const core::Bytes& secret);
    // Deletes the item; NotFound when there is none.
    core::Status remove(const std::string& service, const std::string& account);

    // The backend's name ("memory", "secret-service").
    std::string backendName();
    // True when items outlive the process.
    bool isPersistent();

private:
    struct LazyTag {};
    explicit Keychain(LazyTag);
    std::shared_ptr<Backend> backend();
    void replaceBackend(std::unique_ptr<Backend> backend);

    std::mutex backendMutex_;          // guards backend_ (and the first choice of it)
    std::shared_ptr<Backend> backend_; // empty until the shared keychain chooses
    std::mutex writeMutex_;            // serialises every write
};

}  // namespace keychain
