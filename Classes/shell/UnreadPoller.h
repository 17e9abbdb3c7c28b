// The unread poller: once "Restart PM Polling" is posted it looks every second
// whether a minute has passed since the last poll of the forum current at that
// restart (the shell posts it when it enters a forum) and, when
// it has and the account is logged in, starts one poll (the application
// delegate's unread counts, badges and new-message announcement); "Stop PM
// Polling" ends it. One instance for the process. The looks are a repeating
// timer of the main queue (so they follow its clock); a poll itself runs on
// the worker road.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/MainQueue.h"
#include "core/Notifications.h"

namespace shell {

class ZBPollingManager {
public:
    // Created at first use (the first activation) and never destroyed, so its
    // timer can never outlive it.
    static ZBPollingManager& sharedInstance();
    ZBPollingManager(const ZBPollingManager&) = delete;
    ZBPollingManager& operator=(const ZBPollingManager&) = delete;

    bool isPolling() const { return isPolling_.load(); }
    // Binds the current forum, stamps its poll time; starts the looks when
    // idle. Any thread.
    void RestartPollingMessage();
    void StopPollingMessage();

    // What one poll starts (called on the main thread; the application
    // delegate's handler starts a worker). Any thread.
    void setPollHandler(std::function<void()> handler);
    // Whether the looks are still scheduled (a stop ends them at once).
    bool isLoopRunning() const;

    // The loop's settings key for a forum address.
    static std::string refreshTimeKey(const std::string& forumURL);

private:
    ZBPollingManager();
    // One look (main thread): a poll when one is due.
    void PollingCurrentMessage();

    std::atomic<bool> isPolling_{false};
    mutable std::mutex mutex_;
    core::Timer looks_;
    std::function<void()> handler_;
    std::string forumURL_;  // the forum the looks are for (under mutex_)
    std::vector<core::Observation> observations_;
};

}  // namespace shell
