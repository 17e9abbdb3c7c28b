#include "shell/ToolkitHost.h"

#include <memory>

#include "services/ShellState.h"

namespace shell {

void installToolkitHost() {
    KXHost::setHost(KXHost::Host{
        .screenWidth = [] { return ShellState::screenWidth(); },
        .newScreenForumURL = [] { return forumURLForNewScreen(); },
        .draftStore = std::make_shared<ZBDraftCacheStore>(),
    });
}

}  // namespace shell
