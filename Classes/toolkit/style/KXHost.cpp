/*
 * Keeps one process-wide host behind a mutex; the readers copy what they need under the lock and
 * call hooks after releasing it, so a hook may itself use these functions.
 */
#include "toolkit/style/KXHost.h"

#include <mutex>
#include <utility>

namespace KXHost {
namespace {

constexpr int kDefaultScreenWidth = 320;

std::mutex& hostMutex() {
    static std::mutex m;
    return m;
}

Host& installed() {
    static Host h;
    return h;
}

}  // namespace

Host host() {
    std::lock_guard<std::mutex> lock(hostMutex());
    return installed();
}

void setHost(Host h) {
    Host old;
    {
        std::lock_guard<std::mutex> lock(hostMutex());
        old = std::exchange(installed(), std::move(h));
    }
    // The old hooks and store go outside the lock: their captures may call back.
}

// The callback runs with the lock held and must not call other functions of this namespace: the
// mutex is not recursive, so that would deadlock.
void editHost(const std::function<void(Host&)>& edit) {
    std::lock_guard<std::mutex> lock(hostMutex());
    edit(installed());
}

int screenWidth() {
    std::function<int()> hook = host().screenWidth;
    return hook ? hook() : kDefaultScreenWidth;
}

std::string newScreenForumURL() {
    std::function<std::string()> hook = host().newScreenForumURL;
    return hook ? hook() : std::string();
}

std::shared_ptr<DraftStore> draftStore() {
    std::lock_guard<std::mutex> lock(hostMutex());
    return installed().draftStore;
}

}  // namespace KXHost
