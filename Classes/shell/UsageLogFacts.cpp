#include "shell/UsageLogFacts.h"

#include "core/Settings.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/XMLRPCRequest.h"
#include "services/ZBDataManager.h"

namespace shell {

UsageLogFacts usageLogFacts(const std::string& forumURL) {
    UsageLogFacts f;
    const std::string label = ShellState::currentForumLabel();
    f.directoryID = label.size() > 6 ? label.substr(6) : std::string();
    f.account =
        ZBCacheManager::sharedInstance().LoadForumConfigStringForumURL(kZBCurrentAccountKey, forumURL).stringValue();
    f.uid = core::Settings::shared().stringForKey(ZBKey(kZBAccountStrKey, forumURL, f.account));
    return f;
}

}  // namespace shell
