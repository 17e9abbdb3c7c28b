// The unread poller: once "Restart PM Polling" is posted it looks every second
// whether a minute has passed since the current forum's last poll and, when
// it has and the account is logged in, starts one poll (the application
// delegate's unread counts, badges and new-message announcement); "Stop PM
// Polling" ends the loop within a second. One instance for the process.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "core/Notifications.h"

namespace shell {

class ZBPollingManager {
public:
    // Created at first use (the first activation) and never destroyed, so the
    // loop thread can never outlive it.
    static ZBPollingManager& sharedInstance();
    ZBPollingManager(const ZBPollingManager&) = delete;
    ZBPollingManager& operator=(const ZBPollingManager&) = delete;

    bool isPolling() const { return isPolling_.load(); }
    // Stamps the current forum's poll time; starts the loop when idle.
    void RestartPollingMessage();
    void StopPollingMessage();

    // What one poll runs (on a thread of its own); the application delegate
    // installs it. Any thread.
    void setPollHandler(std::function<void()> handler);
    // Whether the loop thread is still running (a stop takes up to a second).
    bool isLoopRunning() const { return loops_.load() > 0; }

    // The loop's settings key for a forum address.
    static std::string refreshTimeKey(const std::string& forumURL);

private:
    ZBPollingManager();
    void PollingCurrentMessage(uint64_t generation);
    bool keepPolling(uint64_t generation) const;

    std::atomic<bool> isPolling_{false};
    // Each start from idle is a new generation; an older loop that wakes after
    // a stop and a quick restart sees it is not current and ends.
    std::atomic<uint64_t> generation_{0};
    std::atomic<int> loops_{0};
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> handler_;
    std::vector<core::Observation> observations_;
};

}  // namespace shell
