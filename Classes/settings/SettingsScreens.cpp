#include "settings/SettingsScreens.h"

#include "shell/Screens.h"

namespace settings {

void registerScreens() {}

}  // namespace settings
