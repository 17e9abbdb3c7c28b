// The root of a forum's "Moderation" tab. The moderation queues are not
// built yet: the screen is the titled tab root.
#pragma once

#include <memory>

#include "shell/Screens.h"

namespace moderation {

class ZBModerationController : public shell::NamedScreen {
public:
    ZBModerationController();
};

}  // namespace moderation
