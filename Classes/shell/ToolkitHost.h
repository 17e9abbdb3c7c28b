// The toolkit's host as the program fills it in: the screen width and the
// current forum from the shell's state, drafts kept by the cache store.
#pragma once

#include <string>

#include "services/ZBCacheManager.h"
#include "toolkit/style/KXHost.h"

namespace shell {

// The composer's drafts in a cache store (the program's unless given one, not
// owned).
class ZBDraftCacheStore final : public KXHost::DraftStore {
public:
    explicit ZBDraftCacheStore(ZBCacheManager* cache = nullptr) : cache_(cache) {}
    core::Value loadDraft(const std::string& forumURL) override { return cache().loadDraft(forumURL); }
    void saveDraft(const core::Value& record, const std::string& forumURL) override {
        cache().SaveDraftForumURL(record, forumURL);
    }

private:
    ZBCacheManager& cache() const { return cache_ ? *cache_ : ZBCacheManager::sharedInstance(); }
    ZBCacheManager* cache_;
};

// The address of the forum a screen made now belongs to: the one makeScreenFor
// or a FormingForum gives (its opener's), else the shell's current forum (read
// as it stands, no account looked up). Defined with the screen makers.
std::string forumURLForNewScreen();

// Installs the host: ShellState's screen width and current forum address, and
// a ZBDraftCacheStore over the program's cache store. At start (and in tests
// that need the toolkit to see the shell).
void installToolkitHost();

}  // namespace shell
