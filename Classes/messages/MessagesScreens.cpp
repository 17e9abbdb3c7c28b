#include "messages/MessagesScreens.h"

#include "messages/ZBConversationController.h"
#include "shell/Screens.h"

namespace messages {

void registerScreens() { registerConversationScreens(); }

}  // namespace messages
