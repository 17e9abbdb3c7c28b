// Topic and forum subscriptions as every screen that offers them sees them:
// the notification modes a forum offers ("0124": one digit per mode), what
// "Subscribe" does under the DefaultSubscriptionType setting, the sheet of
// modes and whether the forum's answer reports success.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Value.h"

namespace ui {
class ActionSheet;
}

namespace shell {

// DefaultSubscriptionType's value that means "ask each time"; never a mode.
inline constexpr int64_t kAskSubscriptionType = 6;

// The modes (0 to 4) whose digit occurs in the forum's offer, in mode order.
std::vector<int64_t> offeredModes(const std::string& offer);
// The localised name of a mode ("No Notification", "Instantly", ...).
std::string modeTitle(int64_t mode);

// What "Subscribe" does.
struct SubscribePlan {
    bool askMode = false;         // show the mode sheet
    std::optional<int64_t> mode;  // subscribe with this mode (none: without a mode)
};
// `offer`: the forum's subscribe_topic_mode (none when it takes no mode);
// `defaultType`: the DefaultSubscriptionType setting when stored.
SubscribePlan subscribePlan(const std::optional<std::string>& offer, std::optional<int64_t> defaultType);
// The DefaultSubscriptionType setting, when stored.
std::optional<int64_t> defaultSubscriptionType();
// A subscribe or unsubscribe answer that reports success: the number 1 or a
// dictionary whose `result` is 1.
bool subscriptionDone(const core::Value& answer);
// What a subscription is of.
enum class Subscribed { Topic, Forum };
// Says that a subscribe (or unsubscribe) the forum answered without success
// was not made: the forum's own words were shown by the call when it gave
// some; otherwise an alert of ours ("Thread Error" for a subscribe, "Topic
// Error" for an unsubscribe, as the faults' alerts are titled).
void sayRefusedSubscription(const core::Value& answer, bool subscribe, Subscribed what);

// The sheet of e-mail notification modes a forum offers for a subscription:
// one button per mode 0-4 named in `modes` (as the forum's "0,1,2" text),
// then Cancel; `choose` gets the chosen mode (never Cancel's index).
std::shared_ptr<ui::ActionSheet> makeNotificationModeSheet(const std::string& title, const std::string& modes,
                                                           std::function<void(int64_t mode)> choose);

}  // namespace shell
