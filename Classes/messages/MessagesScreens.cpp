#include "messages/MessagesScreens.h"

#include "shell/Screens.h"

namespace messages {

void registerScreens() {}

}  // namespace messages
