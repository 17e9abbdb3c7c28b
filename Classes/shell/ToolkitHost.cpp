#include "shell/ToolkitHost.h"

#include <memory>

#include "services/ShellState.h"

namespace shell {

void installToolkitHost() {
    KXHost::setHost(KXHost::Host{
        .screenWidth = [] { return ShellState::screenWidth(); },
        .currentForumURL = [] { return ShellState::currentForumURL(); },
        .draftStore = std::make_shared<ZBDraftCacheStore>(),
    });
}

}  // namespace shell
