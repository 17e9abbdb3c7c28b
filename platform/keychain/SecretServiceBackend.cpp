// The Secret Service backend (libsecret): one item per service and account, in
// the service's default collection, found by a schema of our own with the two
// attributes "service" and "account". The secret travels as bytes, so binary
// data (a serialised dictionary) survives unchanged.
//
// Every call is synchronous and guarded by a watchdog that cancels it when the
// time-out passes, so a bus or keyring that stops answering cannot hang a caller.
#include <libsecret/secret.h>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "keychain/Keychain.h"

namespace keychain {

namespace {

const SecretSchema kSchema = {
    "org.zubrik.GenericPassword",
    SECRET_SCHEMA_NONE,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

constexpr const char* kContentType = "application/octet-stream";

// Cancels a call that takes longer than its time-out.
class Watchdog {
public:
    explicit Watchdog(std::chrono::milliseconds timeout) : cancellable_(g_cancellable_new()) {
        thread_ = std::thread([this, timeout] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!cv_.wait_for(lock, timeout, [this] { return done_; })) {
                fired_ = true;
                g_cancellable_cancel(cancellable_);
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
        g_object_unref(cancellable_);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    GCancellable* cancellable() const { return cancellable_; }
    bool fired() const { return fired_; }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

core::Error secretError(Code code, std::string message) {
    return core::Error(kErrorDomain, code, std::move(message));
}

// Turns a GError (consumed) into our secretError value. Messages of libsecret and
// GDBus name objects and buses, never secrets.
core::Error translate(GError* err, const Watchdog& watchdog, std::chrono::milliseconds timeout,
                      const char* what) {
    std::string text = std::string(what) + ": ";
    if (watchdog.fired()) {
        if (err) g_error_free(err);
        return secretError(TimedOut, text + "the keyring service did not answer within " +
                                   std::to_string(timeout.count()) + " ms");
    }
    if (!err) return secretError(Failed, text + "the keyring service refused without a reason");
    text += err->message ? err->message : "unknown secretError";
    Code code = Failed;
    if (err->domain == SECRET_ERROR && err->code == SECRET_ERROR_IS_LOCKED)
        code = InteractionNotAllowed;
    else if (err->domain == G_IO_ERROR && err->code == G_IO_ERROR_CANCELLED)
        code = InteractionNotAllowed;  // an unlock prompt that was dismissed
    else if (err->domain == G_DBUS_ERROR || err->domain == G_IO_ERROR ||
             (err->domain == SECRET_ERROR && err->code == SECRET_ERROR_NO_SUCH_OBJECT))
        code = Unavailable;
    g_error_free(err);
    return secretError(code, std::move(text));
}

// True when the environment names a session bus: its address, or the usual
// socket in the runtime folder. Without one GDBus would try to start a bus.
bool sessionBusKnown() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    std::string path = std::string(runtime) + "/bus";
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The attribute table of one item; the strings stay owned by the caller.
struct Attributes {
    Attributes(const std::string& service, const std::string& account)
        : table(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
        g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    GHashTable* table;
};

std::atomic<int> liveBackends{0};

class SecretServiceBackend final : public Backend {
public:
    SecretServiceBackend(GDBusConnection* bus, SecretService* service, std::chrono::milliseconds timeout)
        : bus_(bus), service_(service), timeout_(timeout) {
        ++liveBackends;
    }
    ~SecretServiceBackend() override {
        g_object_unref(service_);
        // libsecret keeps one service object (and its transfer session) per
        // process; drop it with the last backend so that a later open talks to
        // whichever keyring daemon runs then.
        if (--liveBackends == 0) secret_service_disconnect();
        g_object_unref(bus_);
    }

    const char* name() const override { return "secret-service"; }
    bool persistent() const override { return true; }

    core::Result<core::Bytes> find(const std::string& service, const std::string& account) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Attributes attrs(service, account);
        Watchdog watchdog(timeout_);
        GError* err = nullptr;
        SecretValue* value =
            secret_service_lookup_sync(service_, &kSchema, attrs.table, watchdog.cancellable(), &err);
        if (!value) {
            if (!err)
                return secretError(NotFound, "no keychain item for this service and account");
            return translate(err, watchdog, timeout_, "reading a keychain item");
        }
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        core::Bytes secret(bytes ? bytes : "", bytes ? length : 0);
        secret_value_unref(value);
        return secret;
    }

    core::Status store(const std::string& service, const std::string& account,
                       const core::Bytes& secret) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Attributes attrs(service, account);
        std::string label = "Zubrik: " + (service.empty() ? account : service + " / " + account);
        SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), kContentType);
        Watchdog watchdog(timeout_);
        GError* err = nullptr;
        gboolean ok = secret_service_store_sync(service_, &kSchema, attrs.table, SECRET_COLLECTION_DEFAULT,
                                                label.c_str(), value, watchdog.cancellable(), &err);
        secret_value_unref(value);
        if (!ok) return translate(err, watchdog, timeout_, "storing a keychain item");
        return core::okStatus();
    }

    core::Status erase(const std::string& service, const std::string& account) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Attributes attrs(service, account);
        Watchdog watchdog(timeout_);
        GError* err = nullptr;
        gboolean removed = secret_service_clear_sync(service_, &kSchema, attrs.table, watchdog.cancellable(), &err);
        if (!removed) {
            if (!err)
                return secretError(NotFound, "no keychain item for this service and account");
            return translate(err, watchdog, timeout_, "deleting a keychain item");
        }
        return core::okStatus();
    }

private:
    std::mutex mutex_;  // one call to the service at a time
    GDBusConnection* bus_;
    SecretService* service_;
    std::chrono::milliseconds timeout_;
};

}  // namespace

core::Result<std::unique_ptr<Backend>> openSecretService(const SecretServiceOptions& options) {
    if (!sessionBusKnown()) return secretError(Unavailable, "no session bus to reach a keyring service on");

    GError* err = nullptr;
    GDBusConnection* bus = nullptr;
    SecretService* service = nullptr;
    {
        Watchdog watchdog(options.probeTimeout);
        bus = g_bus_get_sync(G_BUS_TYPE_SESSION, watchdog.cancellable(), &err);
        if (!bus) return translate(err, watchdog, options.probeTimeout, "connecting to the session bus");
        // The bus connection is shared by the process; losing the bus must not end the program.
        g_dbus_connection_set_exit_on_close(bus, FALSE);

        service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, watchdog.cancellable(), &err);
        if (!service) {
            g_object_unref(bus);
            return translate(err, watchdog, options.probeTimeout, "opening the keyring service");
        }
    }

    auto giveUp = [&](core::Error e) -> core::Result<std::unique_ptr<Backend>> {
        g_object_unref(service);
        if (liveBackends == 0) secret_service_disconnect();
        g_object_unref(bus);
        return e;
    };

    SecretCollection* collection = nullptr;
    {
        Watchdog watchdog(options.probeTimeout);
        collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                                      watchdog.cancellable(), &err);
        if (!collection && (err || watchdog.fired()))
            return giveUp(translate(err, watchdog, options.probeTimeout, "asking the keyring service"));
    }
    if (!collection) {
        if (!options.createDefaultCollection)
            return giveUp(secretError(Unavailable, "the keyring service has no default collection"));
        Watchdog watchdog(options.callTimeout);
        collection = secret_collection_create_sync(service, "Login", SECRET_COLLECTION_DEFAULT,
                                                   SECRET_COLLECTION_CREATE_NONE, watchdog.cancellable(), &err);
        if (!collection)
            return giveUp(translate(err, watchdog, options.callTimeout, "creating the default keyring"));
    }
    g_object_unref(collection);

    return std::unique_ptr<Backend>(std::make_unique<SecretServiceBackend>(bus, service, options.callTimeout));
}

}  // namespace keychain
