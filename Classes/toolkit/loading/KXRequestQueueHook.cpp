/*
 * Passes a suspend or resume call to the installed function, or to the shared request queue when
 * there is none.
 */
#include "toolkit/loading/KXRequestQueueHook.h"

#include <utility>

#include "toolkit/loading/KXURLRequestQueue.h"

namespace {

std::function<void(bool)>& suspenderSlot() {
    static std::function<void(bool)> suspender;
    return suspender;
}

}  // namespace

void KXSetRequestQueueSuspender(std::function<void(bool suspended)> suspender) {
    suspenderSlot() = std::move(suspender);
}

void KXSetRequestQueueSuspended(bool suspended) {
    // Calls a copy, so the suspender may replace or remove itself while it runs.
    if (std::function<void(bool)> suspender = suspenderSlot()) {
        suspender(suspended);
        return;
    }
    KXURLRequestQueue::mainQueue().setSuspended(suspended);
}
