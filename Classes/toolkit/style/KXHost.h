// What the toolkit asks of the program it runs in.
//
// The toolkit sits beside the services and below the shell, and includes
// neither. The few facts it needs from them come through this host, which the
// shell installs when it starts (tests install what they need): the width of
// the screen in the current orientation, the address of the forum being read,
// and the store that keeps the composer's drafts. Until installed, the width
// is a phone's upright width (320), no forum is current and drafts are kept
// nowhere (none is loaded, a saved one is not stored).
//
// Callable from any thread: the host is guarded by one mutex; a hook is copied
// under it and called without it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/Value.h"

namespace KXHost {

// Where the composer's drafts are kept: one record per forum address.
class DraftStore {
public:
    virtual ~DraftStore() = default;
    // The forum's stored record (nothing when there is none).
    virtual core::Value loadDraft(const std::string& forumURL) = 0;
    virtual void saveDraft(const core::Value& record, const std::string& forumURL) = 0;
};

struct Host {
    // Width in points of the screen in its current orientation.
    std::function<int()> screenWidth;
    // The connector address of the forum of a toolkit screen being made (a
    // composer keeps its drafts under it): the forum of the screen opening it,
    // else the one the shell is in; "" outside a forum.
    std::function<std::string()> newScreenForumURL;
    std::shared_ptr<DraftStore> draftStore;
};

// A copy of the installed host.
Host host();
// Replaces the whole host.
void setHost(Host host);
// Changes parts of it in place, under the lock.
void editHost(const std::function<void(Host&)>& edit);

int screenWidth();
std::string newScreenForumURL();
// The installed store (null when there is none).
std::shared_ptr<DraftStore> draftStore();

}  // namespace KXHost
