/*
 * Hands the first storage refusal to the installed handler, or holds it until one is installed,
 * and counts the rest. Both sides decide under the mutex, with told as the once-only latch, then
 * call a copy of the handler after unlocking.
 */
#include "core/StorageTrouble.h"

#include <mutex>
#include <optional>

namespace core {

namespace {

struct Trouble {
    std::mutex mutex;
    StorageRefusedHandler handler;
    int refusals = 0;
    bool told = false;                 // the handler had the first refusal
    std::optional<Error> waiting;      // the first refusal, before a handler came
};

Trouble& trouble() {
    // Never destroyed: a worker may note a refusal while the program exits.
    static auto* t = new Trouble();
    return *t;
}

}  // namespace

void setStorageRefusedHandler(StorageRefusedHandler handler) {
    Trouble& t = trouble();
    std::optional<Error> tell;
    StorageRefusedHandler call;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        t.handler = std::move(handler);
        if (t.handler && !t.told && t.waiting) {
            t.told = true;
            tell = std::move(t.waiting);
            t.waiting.reset();
            call = t.handler;
        }
    }
    // Called without the lock, so the handler may itself call these functions without a deadlock.
    if (call) call(*tell);
}

void noteStorageRefused(const Error& why) {
    Trouble& t = trouble();
    StorageRefusedHandler call;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        ++t.refusals;
        if (t.told) return;
        if (!t.handler) {
            // Later refusals still raise the count, but their errors are dropped.
            if (!t.waiting) t.waiting = why;
            return;
        }
        t.told = true;
        call = t.handler;
    }
    call(why);
}

int storageRefusals() {
    Trouble& t = trouble();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.refusals;
}

void resetStorageRefusedForTesting() {
    Trouble& t = trouble();
    StorageRefusedHandler old;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        // Moved out so that whatever the handler captured is destroyed after the mutex is
        // released.
        old = std::move(t.handler);
        t.handler = nullptr;
        t.refusals = 0;
        t.told = false;
        t.waiting.reset();
    }
}

}  // namespace core
