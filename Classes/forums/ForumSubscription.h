// What "Subscribe" does on a forum's own screens (the forum index and the
// topic list), from the forum's offered modes and the DefaultSubscriptionType
// setting.
#pragma once

#include <string>

#include "shell/Subscriptions.h"

namespace forums {

struct ForumSubscribePlan : shell::SubscribePlan {
    std::string offer;  // the forum's modes, as the mode sheet lists them
};

// The sheet is asked for when the forum names its modes and the setting
// says "ask each time". A stored mode (0 to 4) goes along when the forum
// takes topic modes and, naming its forum modes, offers that one; otherwise
// the subscription goes without a mode.
ForumSubscribePlan forumSubscribePlan();

}  // namespace forums
