// The forum marks other screens announce ("update forum read",
// "subscribeForum", "unsubscribeForum"), followed by the screens that show
// forum rows.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "core/Notifications.h"
#include "core/Value.h"
#include "shell/ScreenOnMain.h"

namespace forums {

// Applies each mark to `screen`'s rows through its markSubForumRead,
// SubscribeForumWithInfo and UnsubscribeForumWithInfo, on the main thread
// while the screen lives.
template <class Screen>
void observeForumMarks(Screen& screen, std::vector<core::Observation>& observations) {
    using Apply = void (Screen::*)(const core::Value&);
    const std::pair<const char*, Apply> marks[] = {{"update forum read", &Screen::markSubForumRead},
                                                   {"subscribeForum", &Screen::SubscribeForumWithInfo},
                                                   {"unsubscribeForum", &Screen::UnsubscribeForumWithInfo}};
    std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
    for (const auto& [name, apply] : marks)
        observations.push_back(core::NotificationCenter::shared().addObserver(
            name, nullptr, [weak, apply](const core::Notification& n) {
                const core::Value info = n.userInfo;
                shell::onMainWhileAlive<Screen>(weak, [info, apply](Screen& s) { (s.*apply)(info); });
            }));
}

}  // namespace forums
