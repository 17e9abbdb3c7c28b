/*
 * Weighs the forum's offered modes against the stored default and returns a plan that stays at its
 * defaults where the two don't fit.
 */
#include "forums/ForumSubscription.h"

#include "services/ZBDataManager.h"

namespace forums {

ForumSubscribePlan forumSubscribePlan() {
    const core::Value forumModes = ZBDataManager::forumSubscriptionModes();
    const core::Value topicModes = ZBDataManager::topicSubscriptionModes();
    const std::optional<int64_t> stored = shell::defaultSubscriptionType();
    const bool hasForumModes = forumModes.isString();
    ForumSubscribePlan plan;
    if (hasForumModes) plan.offer = forumModes.str();
    if (!stored) return plan;
    if (hasForumModes && *stored == shell::kAskSubscriptionType) {
        plan.askMode = true;
    } else if (topicModes.isString() && *stored >= 0 && *stored <= 4 &&
               (!hasForumModes || plan.offer.find(std::to_string(*stored)) != std::string::npos)) {
        // With an offer of "0,2", a stored 2 is passed on, while a stored 3 leaves the mode unset.
        plan.mode = *stored;
    }
    return plan;
}

}  // namespace forums
